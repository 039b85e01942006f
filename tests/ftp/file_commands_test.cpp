// RNFR and RNTO, DELE, SIZE and MDTM over real loopback sessions on a small tree: replies, the
// rename pair's state, what changed on disk as the next commands see it, and files that are
// busy, read-only, huge or not what they seem.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ftp/file_commands.h"
#include "model/dir_rights.h"
#include "model/link_entries.h"
#include "model/user_node.h"
#include "platform/file_system.h"
#include "tests/ftp/ftp_session_fixture.h"

namespace {

using ftp_testing::Peer;
using ftp_testing::SessionFixture;

constexpr model::RightsValue kAll = 255;
// Lacks RightRead, so viewer may know that readme.txt exists but SIZE and MDTM on it are refused,
// while a missing name is still reported as missing.
constexpr model::RightsValue kListOnly = model::RightList | model::RightInherit;
// Set straight on root/ro, where it replaces what root grants: SIZE ro/f.txt still answers "213
// 1", but deleting that file, renaming it or moving something into the directory is refused.
constexpr model::RightsValue kReadOnly = model::RightList | model::RightRead;

// root/{readme.txt (5 bytes), empty.txt, locked.txt (no write bit), docs/a.txt, ro/f.txt,
// pipe (FIFO), evil -> other/secret.txt (a stranger's link)}; data/d.txt behind the virtual
// path "vp" at root; other/ outside, the link "out" at root.
class FileCommands : public SessionFixture {
 protected:
  // Files are made after their directories, and the links after the file they point to. The user
  // entries come last and name directories that are on disk by then.
  void SetUp() override {
    for (const char* d : {"root", "root/docs", "root/ro", "data", "other"}) {
      ASSERT_EQ(mkdir((dir_.Path() + "/" + d).c_str(), 0755), 0) << d;
    }
    dir_.WriteFile("root/readme.txt", "hello");
    dir_.WriteFile("root/empty.txt", "");
    // Removing a name on POSIX needs write permission on the directory, not on the file, so the
    // missing write bit would not stop a plain unlink. The refusal that DELE locked.txt expects
    // has to come from the server.
    ASSERT_EQ(chmod(dir_.WriteFile("root/locked.txt", "x").c_str(), 0444), 0);
    dir_.WriteFile("root/docs/a.txt", "a");
    dir_.WriteFile("root/ro/f.txt", "f");
    dir_.WriteFile("data/d.txt", "dd");
    std::string secret = dir_.WriteFile("other/secret.txt", "secret");
    // A plain open of a FIFO for reading waits until a writer appears, so a command that opened
    // this one that way would hang the transcript in place of answering.
    ASSERT_EQ(mkfifo((dir_.Path() + "/root/pipe").c_str(), 0644), 0);
    std::string evil = dir_.Path() + "/root/evil";
    ASSERT_EQ(symlink(secret.c_str(), evil.c_str()), 0);
    // Changes the link's own owner; chown would follow it and give away other/secret.txt. The call
    // needs privilege, and the setup ends here without it.
    ASSERT_EQ(lchown(evil.c_str(), 4321, 4321), 0);

    ASSERT_GE(server_.VirtPaths.Insert(Root(), model::VirtPathNode{"vp", Drive("data"), true}), 0);
    ASSERT_GE(server_.Links.Insert(Root(), model::LinkNode{"out", Drive("other"), true}), 0);

    // The entry for root/ro narrows the wider one on root, and data needs its own because it lies
    // beside root and is reached through vp.
    AddUserWith("bob", {{"root", kAll}, {"root/ro", kReadOnly}, {"data", kAll}});
    AddUserWith("viewer", {{"root", kListOnly}});
    server_.InformConns = false;
  }

  std::string Drive(const std::string& relative) { return dir_.DrivePath() + "/" + relative; }
  std::string Root() { return Drive("root"); }

  // A failed insert returns from this helper alone and skips the remaining grants; SetUp goes on,
  // but GoogleTest then leaves out the test body.
  void AddUserWith(const std::string& login,
                   const std::vector<std::pair<std::string, model::RightsValue>>& rights) {
    model::UserNode& user = AddUser(login, "pw");
    user.StartPath = Root();
    for (const auto& [path, value] : rights) {
      ASSERT_GE(user.DirAccess.Insert(Drive(path), value), 0);
    }
  }

  // Asks the disk directly, past the server. lstat looks at the name itself, so a symlink counts
  // even if its target is gone; an lstat error of another kind also reads as absent.
  bool Exists(const std::string& relative) {
    struct stat status {};
    return lstat((dir_.Path() + "/" + relative).c_str(), &status) == 0;
  }
};

const std::string kPending = "350 Requested file action pending further information.";
const std::string kRenamed = "250 Requested file action okay, completed.";
// Expected when no rename is pending: none was started, the last one was completed or failed, or
// the login it belonged to has ended.
const std::string kNoRnfr = "503 Bad sequence of commands. Send RNFR command first.";
const std::string kNoSource = "550 Requested action not taken. No such file or directory.";
// RNFR asks for a different right by kind of source: a file needs write access, a directory needs
// create access. viewer has neither and sees this reply for readme.txt and the next one for docs.
const std::string kWriteDenied = "550 Requested action not taken. Write access is denied.";
const std::string kCreateDenied = "550 Requested action not taken. Create access is denied.";
// Names are compared without regard to case, so RNTO README.TXT meets readme.txt itself and gets
// this reply; a change of case alone is not a rename here.
const std::string kFileExists = "553 Requested action not taken. File already exists.";
const std::string kDirExists = "553 Requested action not taken. Directory already exists.";
// The target side makes the same split as RNFR but answers 553: into ro, moving readme.txt lacks
// write access and moving docs lacks create access.
const std::string kToWriteDenied = "553 Requested action not taken. Write access is denied.";
const std::string kToCreateDenied = "553 Requested action not taken. Create access is denied.";
// One reply for several causes: the target's parent is missing or is a file, the target name is
// held by the FIFO or the stranger's link, or the source is open elsewhere.
const std::string kPathBusy =
    "553 Requested action not taken. Path is busy or file system access is denied.";
const std::string kDeleted = "250 File successfully deleted.";
// Given for directories, the FIFO, the stranger's link and files behind the link out as well as
// for missing names, so the reply does not tell the client which of these it met.
const std::string kNoFile = "550 Requested action not taken. File does not exist.";
const std::string kDeleteDenied = "550 Requested action not taken. Delete access is denied.";
// A 4xx code invites the client to try again, which fits a file that another transfer holds; the
// file without a write bit gets the same answer.
const std::string kDeleteFailed =
    "450 Requested file action not taken. File is busy or file system access is denied.";
const std::string kReadDenied = "550 Requested action not taken. Read access is denied.";
const std::string kFileBusy = "550 Requested action not taken. File is busy.";
const std::string k501 = "501 Syntax error in parameters or arguments.";
const std::string kRefusedName =
    "553 Requested action not taken. Name contains a character that is not allowed.";
const std::string k530 = "530 Not logged in.";

// The unnamed namespace keeps this type apart from the struct of the same name in the directory
// tests, which has a different layout.
struct Transcript {
  const char* name;
  const char* login;
  std::vector<std::pair<std::string, std::string>> steps;  // line sent, whole reply
};

class FileTranscripts : public FileCommands, public testing::WithParamInterface<Transcript> {};

TEST_P(FileTranscripts, RepliesInOrder) {
  const Transcript& t = GetParam();
  Peer& client = LoggedIn(t.login);
  for (const auto& [line, reply] : t.steps) {
    // A mismatch does not stop the session. Later steps depend on the files and the pending rename
    // left by earlier ones, so the first failing line is the one to look at.
    EXPECT_EQ(Ask(client, line), reply) << "after [" << line << "]";
  }
}

// A tried RNTO uses up the pending rename even when it fails, so the transcripts send RNFR again
// before each new target. A refused RNFR, or an RNTO without a parameter, leaves the earlier one
// standing. The source is fixed when RNFR is sent: after RNFR readme.txt at "/" and CWD docs, RNTO
// kept.txt moves /readme.txt to /docs/kept.txt, and SIZE kept.txt answers "213 5". A trailing
// slash on a file name, as in DELE docs/a.txt/, is accepted.
INSTANTIATE_TEST_SUITE_P(
    Commands, FileTranscripts,
    testing::Values(
        Transcript{"RenameAFile",
                   "bob",
                   {{"RNFR readme.txt", kPending},
                    {"RNTO docs/moved.txt", kRenamed},
                    {"SIZE readme.txt", kNoFile},
                    {"SIZE docs/moved.txt", "213 5"},
                    {"RNTO again.txt", kNoRnfr}}},
        Transcript{"RenameADirectoryAndEnterIt",
                   "bob",
                   {{"RNFR docs", kPending},
                    {"RNTO papers", kRenamed},
                    {"SIZE papers/a.txt", "213 1"},
                    {"CWD papers", "250 Working directory changed to \"/papers/\"."}}},
        Transcript{"AFailedRntoEndsThePendingRename",
                   "bob",
                   {{"RNFR readme.txt", kPending},
                    {"RNTO docs/a.txt", kFileExists},
                    {"RNTO fresh.txt", kNoRnfr},
                    {"RNFR readme.txt", kPending},
                    {"RNTO README.TXT", kFileExists},
                    {"RNFR docs", kPending},
                    {"RNTO docs", kDirExists},
                    {"RNFR readme.txt", kPending},
                    {"RNTO docs", kDirExists}}},
        Transcript{"ARefusedRnfrKeepsTheEarlierOne",
                   "bob",
                   {{"RNFR readme.txt", kPending},
                    {"RNFR missing.txt", kNoSource},
                    {"RNFR", k501},
                    {"RNTO", k501},
                    {"SIZE readme.txt", "213 5"},
                    {"CWD docs", "250 Working directory changed to \"/docs/\"."},
                    {"RNTO kept.txt", kRenamed},
                    {"SIZE kept.txt", "213 5"}}},
        Transcript{"TheTargetMustBeANewNameInAnExistingDirectory",
                   "bob",
                   {{"RNFR readme.txt", kPending},
                    {"RNTO newdir/b.txt", kPathBusy},
                    {"RNFR readme.txt", kPending},
                    {"RNTO empty.txt/x", kPathBusy},
                    {"RNFR readme.txt", kPending},
                    {"RNTO bad\nname", kRefusedName},
                    {"RNFR readme.txt", kPending},
                    {"RNTO a*b", kRefusedName},
                    {"RNFR readme.txt", kPending},
                    {"RNTO out/x", kToWriteDenied},
                    {"RNFR readme.txt", kPending},
                    {"RNTO pipe", kPathBusy},
                    {"RNFR readme.txt", kPending},
                    {"RNTO evil", kPathBusy},
                    {"SIZE readme.txt", "213 5"},
                    {"CWD newdir", "550 Requested action not taken. No such directory."}}},
        Transcript{"RightsAreAskedWhereTheNameIsAndWhereItGoes",
                   "bob",
                   {{"RNFR ro/f.txt", kWriteDenied},
                    {"RNFR readme.txt", kPending},
                    {"RNTO ro/r.txt", kToWriteDenied},
                    {"RNFR docs", kPending},
                    {"RNTO ro/docs", kToCreateDenied},
                    {"RNFR vp", kCreateDenied},
                    {"RNFR vp/d.txt", kPending},
                    {"RNTO d.txt", kRenamed},
                    {"SIZE d.txt", "213 2"},
                    {"DELE ro/f.txt", kDeleteDenied},
                    {"SIZE ro/f.txt", "213 1"}}},
        Transcript{"ListRightOnly",
                   "viewer",
                   {{"RNFR readme.txt", kWriteDenied},
                    {"RNFR docs", kCreateDenied},
                    {"RNTO x", kNoRnfr},
                    {"DELE readme.txt", kDeleteDenied},
                    {"SIZE readme.txt", kReadDenied},
                    {"SIZE missing", kNoFile},
                    // MDTM asks what SIZE asks.
                    {"MDTM readme.txt", kReadDenied},
                    {"MDTM missing", kNoFile},
                    {"MDTM docs", kNoFile}}},
        Transcript{"Delete",
                   "bob",
                   {{"DELE readme.txt", kDeleted},
                    {"DELE readme.txt", kNoFile},
                    {"DELE docs", kNoFile},
                    {"DELE docs/a.txt/", kDeleted},
                    {"DELE locked.txt", kDeleteFailed},
                    {"SIZE locked.txt", "213 1"},
                    {"DELE", k501}}},
        Transcript{"Size",
                   "bob",
                   {{"SIZE readme.txt", "213 5"},
                    {"SIZE /Docs/A.TXT", "213 1"},
                    {"SIZE empty.txt", "213 0"},
                    {"SIZE docs", kNoFile},
                    {"SIZE docs/a.txt/x", kNoFile},
                    {"SIZE vp/d.txt", "213 2"},
                    {"SIZE", k501}}},
        Transcript{"WaysOutStayShut",
                   "bob",
                   {{"SIZE ../../etc/passwd", kNoFile},
                    {"SIZE ../other/secret.txt", kNoFile},
                    {"SIZE out/secret.txt", kNoFile},
                    {"SIZE evil", kNoFile},
                    {"SIZE pipe", kNoFile},
                    {"DELE evil", kNoFile},
                    {"DELE pipe", kNoFile},
                    {"DELE out/secret.txt", kNoFile},
                    {"RNFR evil", kNoSource},
                    {"RNFR pipe", kNoSource},
                    {"RNFR out", kNoSource},
                    {"RNFR ..", kCreateDenied}}}),
    [](const testing::TestParamInfo<Transcript>& info) { return std::string(info.param.name); });

TEST_F(FileCommands, BeforeLoginEveryCommandIsRefusedAndNothingIsPending) {
  Peer& client = Connect();
  // The greeting has to be taken first, or it would be read as the reply to the first command and
  // shift the rest by one.
  ASSERT_EQ(client.Reply(), "220 Server Local Server ready for new user.");
  for (const char* line : {"RNFR readme.txt", "RNTO x", "DELE readme.txt", "SIZE readme.txt"}) {
    EXPECT_EQ(Ask(client, line), k530) << line;
  }
  EXPECT_EQ(Ask(client, "USER bob"), "331 User name okay, need password.");
  EXPECT_EQ(Ask(client, "PASS pw"), "230 User logged in, proceed.");
  // Shows that the RNFR refused before login stored nothing: had it been kept, this RNTO would now
  // rename readme.txt.
  EXPECT_EQ(Ask(client, "RNTO x"), kNoRnfr);
  // The reply to DELE alone would not prove that the file was left in place.
  EXPECT_TRUE(Exists("root/readme.txt"));
}

TEST_F(FileCommands, LeftOverRenameEndsWithTheLogin) {
  Peer& client = LoggedIn("bob");
  EXPECT_EQ(Ask(client, "RNFR readme.txt"), kPending);
  // REIN ends the login but keeps the connection, so the same session carries on and has to drop
  // the pending rename itself. The second login is the same user, which rules out a change of user
  // as the reason for the 503.
  EXPECT_EQ(Ask(client, "REIN"), "220 Server Local Server ready for new user.");
  EXPECT_EQ(Ask(client, "USER bob"), "331 User name okay, need password.");
  EXPECT_EQ(Ask(client, "PASS pw"), "230 User logged in, proceed.");
  EXPECT_EQ(Ask(client, "RNTO x"), kNoRnfr);
}

TEST_F(FileCommands, AFileBeingReadIsMeasuredButNotDeletedOrRenamed) {
  Peer& client = LoggedIn("bob");
  {
    // As a running download holds it: reading, sharing with readers.
    platform::File download;
    // Sharing with readers lets SIZE open the file beside this handle, but deletion and renaming
    // are not shared. The handle lives until the end of the block.
    ASSERT_TRUE(download.Open(Root() + "/readme.txt", platform::AccessRead, platform::ShareRead,
                              platform::Disposition::OpenExisting));
    EXPECT_EQ(Ask(client, "SIZE readme.txt"), "213 5");
    EXPECT_EQ(Ask(client, "DELE readme.txt"), kDeleteFailed);
    // RNFR checks the name and the rights and does not notice the open handle; the conflict comes
    // up at RNTO, when the file is really to be moved.
    EXPECT_EQ(Ask(client, "RNFR readme.txt"), kPending);
    EXPECT_EQ(Ask(client, "RNTO other.txt"), kPathBusy);
  }
  // Succeeds because the handle is closed and the failed rename left the file under its old name.
  EXPECT_EQ(Ask(client, "DELE readme.txt"), kDeleted);
}

// Sharing is checked in both directions. The second holder allows readers and SIZE is still busy,
// so SIZE for its part does not accept a file open for writing; a reader that shares reads, as in
// the download test, does not disturb it.
TEST_F(FileCommands, SizeIsBusyWhileTheFileCannotBeSharedForReading) {
  struct Holder {
    const char* name;
    unsigned access;
    unsigned share;
  };
  // An upload writes alone; a reader that shares nothing keeps even other readers out.
  const Holder holders[] = {{"upload", platform::AccessWrite, platform::ShareNone},
                            {"writer sharing reads", platform::AccessWrite, platform::ShareRead},
                            {"exclusive reader", platform::AccessRead, platform::ShareNone}};
  Peer& client = LoggedIn("bob");
  for (const Holder& h : holders) {
    {
      platform::File held;
      ASSERT_TRUE(held.Open(Root() + "/readme.txt", h.access, h.share,
                            platform::Disposition::OpenExisting))
          << h.name;
      EXPECT_EQ(Ask(client, "SIZE readme.txt"), kFileBusy) << h.name;
    }
    // Asked after the block has closed the handle, in the same session, to show that the busy
    // answer leaves nothing behind. It also confirms that the file is free for the next holder.
    EXPECT_EQ(Ask(client, "SIZE readme.txt"), "213 5") << h.name;
  }
}

TEST_F(FileCommands, SizeOfAFileBeyondFourGibibytesIsWhole) {
  int fd = open((dir_.Path() + "/root/huge.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // The LL suffix makes the shift 64 bits wide. 5 * 2^30 + 7 is 5368709127; cut to 32 bits it
  // would be 1073741831, so a size truncated on its way to the reply shows up at once.
  ASSERT_EQ(ftruncate(fd, (5LL << 30) + 7), 0);  // sparse: takes no space
  close(fd);
  Peer& client = LoggedIn("bob");
  EXPECT_EQ(Ask(client, "SIZE huge.bin"), "213 5368709127");
}

TEST_F(FileCommands, ADeletedFileIsGoneFromDisk) {
  Peer& client = LoggedIn("bob");
  EXPECT_EQ(Ask(client, "DELE docs/a.txt"), kDeleted);
  EXPECT_FALSE(Exists("root/docs/a.txt"));
  // a.txt was the directory's single entry, so this checks that DELE does not clear away a parent
  // it has emptied.
  EXPECT_TRUE(Exists("root/docs"));
}

// MDTM's answer: the UTC calendar fields, each of fixed width, whatever the local zone.
TEST(ModificationTimeText, UtcFieldsOfFixedWidth) {
  // The rows cover the epoch itself, a month, day and time that need leading zeros (0704050607),
  // the leap day of 2000, a century year divisible by 400, and the last second of 2099, whose
  // count 4102444799 is beyond the signed 32-bit limit of 2147483647.
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {0, "19700101000000"},
      {1047902400, "20030317120000"},
      {1783141567, "20260704050607"},
      {951782400, "20000229000000"},
      {4102444799, "20991231235959"},
  };
  for (const auto& c : cases) EXPECT_EQ(ftp::ModificationTimeText(c.seconds), c.text) << c.text;
}

}  // namespace
