// CWD, CDUP, PWD, MKD and RMD over real loopback sessions on a small tree: replies, what
// changed on disk as the next commands see it, the console event of CWD, and the ways out of
// the start path that stay shut.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/dir_rights.h"
#include "model/link_entries.h"
#include "model/user_node.h"
#include "tests/ftp/ftp_session_fixture.h"

namespace {

using ftp_testing::Peer;
using ftp_testing::SessionFixture;

// Sets the eight low bits, so a right kept in them is granted without being named here; a right
// stored above bit 7 would not be covered.
constexpr model::RightsValue kAll = 255;
// viewer gets this on root and data and on nothing further down, yet is expected to enter docs and
// docs/sub, so the grant has to reach below the directory it is set on.
constexpr model::RightsValue kListOnly = model::RightList | model::RightInherit;

// root/{docs/{sub/, a.txt}, empty/, nolist/, readme.txt, pipe (FIFO), evil -> other (a
// stranger's link)}; data/inner/ is the virtual path "vp" at root; other/ lies outside and is
// the link "out" at root; the link "up" at root/docs leads back to root.
class DirectoryCommands : public SessionFixture {
 protected:
  // The disk comes first, then the server's tables, then the users. A failed ASSERT inside
  // AddUserWith leaves just that helper, but GoogleTest skips the test body after a fatal failure
  // in SetUp, so no transcript runs on a half-built tree.
  void SetUp() override {
    // mkdir makes one level at a time, so a parent has to stand before its children in this list.
    for (const char* d : {"root", "root/docs", "root/docs/sub", "root/empty", "root/nolist",
                          "data", "data/inner", "other"}) {
      ASSERT_EQ(mkdir((dir_.Path() + "/" + d).c_str(), 0755), 0) << d;
    }
    dir_.WriteFile("root/readme.txt", "hello");
    dir_.WriteFile("root/docs/a.txt", "a");
    // Neither a file nor a directory: CWD and RMD are expected to answer as if it were absent,
    // while MKD on the same name still fails.
    ASSERT_EQ(mkfifo((dir_.Path() + "/root/pipe").c_str(), 0644), 0);
    std::string evil = dir_.Path() + "/root/evil";
    ASSERT_EQ(symlink((dir_.Path() + "/other").c_str(), evil.c_str()), 0);
    // lchown changes the owner of the link itself; chown would follow it and hand over other/
    // instead. Giving a file away needs privilege, so without it this assertion ends the setup.
    ASSERT_EQ(lchown(evil.c_str(), 4321, 4321), 0);

    ASSERT_GE(server_.VirtPaths.Insert(Root(), model::VirtPathNode{"vp", Drive("data"), true}), 0);
    // No user below gets rights on other/, so CWD out ends in a denial, while the symlink evil to
    // the same directory is answered as no directory at all.
    ASSERT_GE(server_.Links.Insert(Root(), model::LinkNode{"out", Drive("other"), true}), 0);
    // CWD docs/up is expected to answer "/" and not "/docs/up/", so following a link moves the
    // session to the target's own place in the tree.
    ASSERT_GE(server_.Links.Insert(Drive("root/docs"), model::LinkNode{"up", Root(), true}), 0);

    // An entry on a deeper directory wins over the one above it: root grants bob everything, the
    // zero on root/nolist takes that away again, and CWD ../nolist is denied. data needs its own
    // entry because it does not lie below root.
    AddUserWith("bob", {{"root", kAll}, {"data", kAll}, {"root/nolist", 0}});
    AddUserWith("viewer", {{"root", kListOnly}, {"data", kListOnly}});
    // Connection events stay off for the transcripts; the console test turns them on again before
    // it connects.
    server_.InformConns = false;
  }

  // The server's tables, start paths and rights take this form, while mkdir, stat and the other
  // system calls take dir_.Path().
  std::string Drive(const std::string& relative) { return dir_.DrivePath() + "/" + relative; }
  std::string Root() { return Drive("root"); }

  void AddUserWith(const std::string& login,
                   const std::vector<std::pair<std::string, model::RightsValue>>& rights) {
    model::UserNode& user = AddUser(login, "pw");
    // The map stores the node's address, so the node has to stay where it is while further users
    // are added.
    users_[login] = &user;
    user.StartPath = Root();
    for (const auto& [path, value] : rights) {
      ASSERT_GE(user.DirAccess.Insert(Drive(path), value), 0);
    }
  }

  // "{base}" in an expected reply stands for the test directory in drive form.
  std::string Expand(std::string text) {
    const std::string mark = "{base}";
    // Each search starts again from the front, so the loop ends only if the replacement does not
    // itself contain the mark. "{base}/root/docs" becomes the drive path followed by /root/docs in
    // one pass; a reply without the mark comes back unchanged.
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
      text.replace(at, mark.size(), dir_.DrivePath());
    }
    return text;
  }

  std::map<std::string, model::UserNode*> users_;
};

// The closing slash is added here, so callers pass the directory without one: "" gives "/",
// "/docs" gives "/docs/", and "C:" gives "C:/" for the unlocked user.
std::string Changed(const std::string& dir) {
  return "250 Working directory changed to \"" + dir + "/\".";
}
std::string Current(const std::string& dir) {
  return "257 \"" + dir + "/\" is current working directory.";
}
std::string Created(const std::string& dir) { return "257 \"" + dir + "/\" has been created."; }

// Also expected for names that exist but do not count as directories, such as the stranger's link
// and the FIFO, and for a path that runs through a file, such as a.txt/x.
const std::string kNoSuchDir = "550 Requested action not taken. No such directory.";
const std::string kDenied = "550 Requested action not taken. Access is denied.";
const std::string kIsFile = "550 Requested action not taken. Path is a file.";
// Covers a missing parent, a file used as a parent, a last name of "." and a name taken by the
// FIFO or the stranger's link. An ordinary file or directory in the way has its own reply below.
const std::string kMkdFailed = "550 Requested action not taken. Directory cannot be created.";
const std::string kMkdExists = "550 Requested action not taken. Directory already exists.";
const std::string kMkdFileExists = "550 Requested action not taken. File already exists.";
const std::string kMkdRefusedName =
    "550 Requested action not taken. Name contains a character that is not allowed.";
// Rights are judged before existence: viewer gets this for MKD sub inside docs although docs/sub
// is there, while bob, who may create, is told that docs already exists.
const std::string kNoCreate = "550 Requested action not taken. Create access is denied.";
const std::string kNoRemove = "550 Requested action not taken. Remove access is denied.";
const std::string kRemoved = "250 Directory has been successfully removed.";
// Final: a directory with entries, or a file; clients retry a 4xx answer.
const std::string kNotRemovable = "550 Requested action not taken. Directory is busy.";
const std::string k501 = "501 Syntax error in parameters or arguments.";

// The name becomes part of the GoogleTest name, so it has to be unique in the suite and made of
// letters, digits or underscores.
struct Transcript {
  const char* name;
  const char* login;
  bool unlocked;
  std::vector<std::pair<std::string, std::string>> steps;  // line sent, whole reply
};

// GoogleTest builds a new fixture object for each parameter, so a transcript may create and remove
// directories without changing what the next one finds.
class DirectoryTranscripts : public DirectoryCommands,
                             public testing::WithParamInterface<Transcript> {};

TEST_P(DirectoryTranscripts, RepliesInOrder) {
  const Transcript& t = GetParam();
  if (t.unlocked) {
    // The flag changes before the login and under the model's lock, which the end of this block
    // gives up so that it is not held during the exchange.
    std::lock_guard<std::recursive_mutex> model(server_.ModelLock);
    users_.at(t.login)->LockInStartPath = false;
  }
  Peer& client = LoggedIn(t.login);
  for (const auto& [line, reply] : t.steps) {
    // EXPECT lets the remaining steps run after a mismatch. Steps build on one another, so one
    // wrong reply can drag later ones along; the bracketed line shows where it began.
    EXPECT_EQ(Ask(client, line), Expand(reply)) << "after [" << line << "]";
  }
}

// Going above the start directory is absorbed, not refused: at "/", both CDUP and CWD ../..
// succeed and answer "/". Replies keep the client's spelling, so CWD VP/inner answers "/VP/inner/"
// though the entry is "vp". After RMD . the session still reports "/empty/", and only a later CWD
// finds it gone. RMD new fails while new/deeper exists and works once that is removed.
INSTANTIATE_TEST_SUITE_P(
    Commands, DirectoryTranscripts,
    testing::Values(
        Transcript{"DownAndUpAgain",
                   "bob",
                   false,
                   {{"PWD", Current("")},
                    {"CWD docs", Changed("/docs")},
                    {"CWD sub", Changed("/docs/sub")},
                    {"PWD", Current("/docs/sub")},
                    {"CDUP", Changed("/docs")},
                    {"CWD ..", Changed("")},
                    {"CDUP", Changed("")},
                    {"CWD ../..", Changed("")},
                    {"CWD docs\\sub", Changed("/docs/sub")},
                    {"CWD /", Changed("")}}},
        Transcript{"ThroughAVirtualPathAndBack",
                   "bob",
                   false,
                   {{"CWD VP/inner", Changed("/VP/inner")},
                    {"CWD ..", Changed("/VP")},
                    {"CDUP", Changed("")},
                    {"CWD docs", Changed("/docs")}}},
        Transcript{"ALinkInsideTheStartPath",
                   "bob",
                   false,
                   {{"CWD docs/up", Changed("")}, {"CWD docs", Changed("/docs")}}},
        Transcript{"RefusalsLeaveTheDirectory",
                   "bob",
                   false,
                   {{"CWD docs", Changed("/docs")},
                    {"CWD missing", kNoSuchDir},
                    {"CWD a.txt", kIsFile},
                    {"CWD a.txt/x", kNoSuchDir},
                    {"CWD ../nolist", kDenied},
                    {"PWD", Current("/docs")},
                    {"CWD", k501},
                    {"CDUP x", k501},
                    {"PWD x", k501}}},
        Transcript{"WaysOutStayShut",
                   "bob",
                   false,
                   {{"CWD ..", Changed("")},
                    {"CWD ../../etc", kNoSuchDir},
                    {"CWD out", kDenied},
                    {"CWD evil", kNoSuchDir},
                    {"CWD pipe", kNoSuchDir},
                    {"MKD out/x", kNoCreate},
                    {"MKD evil", kMkdFailed},
                    {"MKD evil/x", kMkdFailed},
                    {"MKD pipe", kMkdFailed},
                    {"RMD out", kDenied},
                    {"RMD evil", kNoSuchDir},
                    {"RMD pipe", kNoSuchDir},
                    {"PWD", Current("")}}},
        Transcript{"ListRightOnlyMayLookButNotChange",
                   "viewer",
                   false,
                   {{"CWD docs", Changed("/docs")},
                    {"MKD new", kNoCreate},
                    {"MKD sub", kNoCreate},
                    {"RMD sub", kNoRemove},
                    {"CWD sub", Changed("/docs/sub")}}},
        Transcript{"MakeAndRemove",
                   "bob",
                   false,
                   {{"MKD new", Created("/new")},
                    {"CWD new", Changed("/new")},
                    {"MKD deeper/", Created("/new/deeper")},
                    {"CWD /", Changed("")},
                    {"MKD /vp/made", Created("/vp/made")},
                    {"CWD vp/made", Changed("/vp/made")},
                    {"CWD /", Changed("")},
                    {"RMD new", kNotRemovable},
                    {"RMD new/deeper", kRemoved},
                    {"RMD new", kRemoved},
                    {"CWD new", kNoSuchDir},
                    {"RMD new", kNoSuchDir}}},
        Transcript{"OnlyTheLastNameIsMade",
                   "bob",
                   false,
                   {{"MKD docs", kMkdExists},
                    {"MKD DOCS", kMkdExists},
                    {"MKD readme.txt", kMkdFileExists},
                    {"MKD missing/b/c", kMkdFailed},
                    {"MKD docs/gap/c", kMkdFailed},
                    {"MKD readme.txt/x", kMkdFailed},
                    {"MKD new/.", kMkdFailed},
                    {"CWD missing", kNoSuchDir},
                    {"CWD docs/gap", kNoSuchDir},
                    {"MKD docs/gap", Created("/docs/gap")}}},
        Transcript{"NamesThatWouldBreakAListingAreNotMade",
                   "bob",
                   false,
                   {{"MKD bad\nname", kMkdRefusedName},
                    {std::string("MKD bad\x01name"), kMkdRefusedName},
                    {"MKD a*b", kMkdRefusedName},
                    {"MKD a|b", kMkdRefusedName},
                    {"MKD a?b", kMkdRefusedName},
                    {"CWD bad", kNoSuchDir}}},
        Transcript{"RemovingWhatIsNotAnEmptyDirectory",
                   "bob",
                   false,
                   {{"RMD docs", kNotRemovable},
                    {"RMD docs/sub/..", kNotRemovable},
                    {"RMD readme.txt", kNotRemovable},
                    {"RMD docs/a.txt", kNotRemovable},
                    {"RMD missing", kNoSuchDir},
                    {"RMD docs/a.txt/x", kNoSuchDir},
                    {"CWD docs", Changed("/docs")},
                    {"RMD .", kNotRemovable},
                    {"RMD sub", kRemoved}}},
        Transcript{"RemovingTheCurrentDirectory",
                   "bob",
                   false,
                   {{"CWD empty", Changed("/empty")},
                    {"RMD .", kRemoved},
                    {"PWD", Current("/empty")},
                    {"CWD /", Changed("")},
                    {"CWD empty", kNoSuchDir}}},
        Transcript{"UnlockedUserSeesDrivePaths",
                   "bob",
                   true,
                   {{"PWD", Current("{base}/root")},
                    {"CWD docs", Changed("{base}/root/docs")},
                    {"CWD up", Changed("{base}/root")},
                    {"MKD new", Created("{base}/root/new")},
                    {"CWD vp", Changed("{base}/root/vp")},
                    {"CWD /", Changed("C:")}}}),
    [](const testing::TestParamInfo<Transcript>& info) { return std::string(info.param.name); });

TEST_F(DirectoryCommands, CwdTellsAnInformedConsoleTheNewDirectory) {
  // Has to be set before the login, because the login's own events are checked first.
  server_.InformConns = true;
  Peer& client = ConnectGreeted();
  EXPECT_EQ(Command(client, "USER bob"), "331 User name okay, need password.");
  EXPECT_EQ(Command(client, "PASS pw"), "230 User logged in, proceed.");
  // These three login events are read off so that the next line waiting on the console is the one
  // caused by CWD.
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 Login bob");
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 WorkingDir /");
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 Transfer 0");

  EXPECT_EQ(Command(client, "CWD vp/inner"), Changed("/vp/inner"));
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 WorkingDir /vp/inner/");
  // The session must stay in /vp/inner after this refusal, or the CDUP that follows would not land
  // in /vp.
  EXPECT_EQ(Command(client, "CWD missing"), kNoSuchDir);
  EXPECT_EQ(Command(client, "CDUP"), Changed("/vp"));
  // Only the change sends an event: the next line is CDUP's own.
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 WorkingDir /vp/");
}

// Lookups ignore case, as MKD DOCS meeting docs shows, so a later command could not reveal a name
// stored in altered case. The test therefore asks the disk with the exact spelling, including the
// space.
TEST_F(DirectoryCommands, MkdCreatesTheDirectoryOnDiskAsSpelled) {
  Peer& client = LoggedIn("bob");
  EXPECT_EQ(Ask(client, "MKD docs/New Dir"), Created("/docs/New Dir"));
  struct stat status {};
  // Fatal on failure, since st_mode holds nothing useful unless stat succeeded.
  ASSERT_EQ(stat((dir_.Path() + "/root/docs/New Dir").c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
}

}  // namespace
