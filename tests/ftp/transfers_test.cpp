// Downloads, uploads, listings and ABOR over real loopback data connections.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "ftp/connection_thread.h"
#include "ftp/data_connection.h"
#include "ftp/transfer_thread.h"
#include "model/dir_rights.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "tests/ftp/transfer_fixture.h"

namespace {

using ftp_testing::k150;
using ftp_testing::k226;
using ftp_testing::k426;
using ftp_testing::Peer;
using ftp_testing::ReadToEnd;

// The seven low bits of the rights mask. Tests that need one right missing clear a single bit of
// it, as in `kAll & ~model::RightRead`.
constexpr int kAll = 127;

// The PORT argument for 127.0.0.1 and `port`.
std::string LoopbackPortFields(std::uint16_t port) {
  // The port travels as its high and low byte in decimal: 2121 becomes "127,0,0,1,8,73", since 8 *
  // 256 + 73 = 2121.
  return "127,0,0,1," + std::to_string(port / 256) + "," + std::to_string(port % 256);
}

// Repeats the letters 'a' to 'w'. The period of 23 shares no factor with a power of two, so a
// block sent twice, dropped or taken from the wrong power-of-two offset changes the text and fails
// the comparison. Byte 100 is 'i' (100 % 23 = 8).
std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
  return text;
}

class Transfers : public ftp_testing::TransferFixture {
 protected:
  // A failed assertion must not leave the file seam armed for the next test.
  void TearDown() override {
    platform::FailFileIoForTests("", 0);
    ftp::SetTransferHereMsForTests(0);
    ftp_testing::TransferFixture::TearDown();
  }

  // A client of a user with every right after PASV, with f.txt ("abc") to download; `port` is
  // the passive listener's, 0 when the reply named none.
  Peer& PassiveClientOfFile(std::uint16_t& port);

  // RETR `name` over PASV: the bytes received, with 150 and 226 checked.
  std::string Retrieve(Peer& client, const std::string& name) {
    // The data is read to its end before the final reply is awaited, so the server is never held
    // up by a client that doesn't read. The 150 and 226 checks are non-fatal, so a wrong reply is
    // reported and the bytes are still returned for comparison.
    runtime::TcpSocket data;
    if (!OpenPassive(client, data)) return "";
    EXPECT_EQ(Ask(client, "RETR " + name), k150);
    std::string got = ReadToEnd(data);
    EXPECT_EQ(client.Reply(), k226);
    return got;
  }

  // PORT to a loopback port that was just closed, so that nobody listens on it.
  void PortToAClosedPort(Peer& client) {
    // Listening on port 0 lets the system pick a free port. Closing the listener then leaves a
    // number that was valid a moment ago but refuses connections. PORT itself still succeeds; the
    // failure shows only when a transfer tries to connect.
    runtime::ListenSocket listener;
    ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
    std::uint16_t port = listener.LocalPort();
    listener.Close();
    EXPECT_EQ(Ask(client, "PORT " + LoopbackPortFields(port)), "200 Command okay.");
  }

  // A client timed out after one idle minute, with a slow download (big.bin) to abort.
  Peer& IdleMinuteClient() {
    // At 1 KB/s the 64 KB file needs about a minute, so the download is still running when the
    // tests inspect or abort it. The limits are set before the login, so the session starts with
    // them.
    model::UserNode& user = AddUserWith("u", kAll);
    user.IdleTimeOut = 1;
    user.SessionTimeOut = 0;
    user.MaxDownSpeed = 1;
    Write("big.bin", Pattern(64 * 1024));
    return LoggedIn("u");
  }

  // Closing the data socket is what marks the end of the file, so it has to come before the wait
  // for 226; with the socket left open the server would go on waiting for more bytes.
  void Upload(Peer& client, const std::string& command, const std::string& content) {
    runtime::TcpSocket data;
    ASSERT_TRUE(OpenPassive(client, data));
    EXPECT_EQ(Ask(client, command), k150);
    EXPECT_TRUE(data.Send(content));
    data.Close();
    EXPECT_EQ(client.Reply(), k226);
  }

  // Takes the whole command line, unlike Retrieve, so that LIST, NLST, options and paths can all
  // be passed. The result is the raw listing with its CRLF line ends.
  std::string Listing(Peer& client, const std::string& command) {
    runtime::TcpSocket data;
    if (!OpenPassive(client, data)) return "";
    EXPECT_EQ(Ask(client, command), k150);
    std::string got = ReadToEnd(data);
    EXPECT_EQ(client.Reply(), k226);
    return got;
  }
};

// An offset serves one RETR only: after REST 100 the first download has 900 bytes and the next has
// all 1000. An offset past the end (5000) gives an empty but successful transfer, and a negative
// one is accepted and sends the file from its start. The log names the full file size beside the
// starting point, not the number of bytes sent.
TEST_F(Transfers, RetrSendsFromRestOffsetOnceThenWhole) {
  AddUserWith("u", kAll);
  std::string content = Pattern(1000);
  Write("f.bin", content);
  Peer& client = LoggedIn("u");
  EXPECT_EQ(Ask(client, "REST 100"), "350 Requested file action pending further information.");
  EXPECT_EQ(Retrieve(client, "f.bin"), content.substr(100));
  EXPECT_EQ(Retrieve(client, "f.bin"), content);
  EXPECT_EQ(Ask(client, "REST 5000"), "350 Requested file action pending further information.");
  EXPECT_EQ(Retrieve(client, "f.bin"), "");
  EXPECT_EQ(Ask(client, "REST -7"), "350 Requested file action pending further information.");
  EXPECT_EQ(Retrieve(client, "f.bin"), content);
  std::string log = LogText();
  EXPECT_NE(log.find("Transfer started. Sending file " + Drive("f.bin") +
                     "; 1000 bytes (starting point: 100)."),
            std::string::npos);
  EXPECT_NE(log.find(LogTail(2, 1, "Transfer completed.")), std::string::npos);
}

// The PASV exchange is done by hand because each command also puts a LastCmd line on the admin
// connection, which has to be taken in turn. The percentage sets the bytes sent against the whole
// file: it starts at 0 despite the offset and finishes at 900 of 1000, hence 90 and not 100.
TEST_F(Transfers, DownloadAndUploadEventsForAnInformedConsole) {
  AddUserWith("u", kAll);
  Write("f.bin", Pattern(1000));
  Peer& client = LoggedIn("u");
  server_.InformConns = true;
  client.Send("REST 100\r\n");
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 LastCmd REST 100");
  client.Reply();
  runtime::TcpSocket data;
  client.Send("PASV\r\n");
  admin.Line();
  std::string reply = client.Reply();
  unsigned p1 = 0, p2 = 0;
  // sscanf returns the number of fields it converted, so 2 means both port bytes were found. They
  // are joined as p1 * 256 + p2: 8 and 73 give 2121.
  ASSERT_EQ(std::sscanf(reply.c_str(), "227 Entering Passive Mode (127,0,0,1,%u,%u).", &p1, &p2),
            2);
  ASSERT_TRUE(data.Connect(static_cast<std::uint16_t>(p1 * 256 + p2), "127.0.0.1"));
  client.Send("RETR f.bin\r\n");
  EXPECT_EQ(ReadToEnd(data).size(), 900u);
  EXPECT_EQ(client.Reply(), k150);
  EXPECT_EQ(client.Reply(), k226);
  for (const char* line :
       {"LastCmd RETR f.bin", "Transfer 1", "Percent 0", "Percent 90", "Transfer 0"}) {
    EXPECT_EQ(admin.Line(), std::string("INFO CONNS 1 ") + line);
  }
}

TEST_F(Transfers, UploadEndedByAResetAnswers426AndKeepsWhatCame) {
  AddUserWith("u", kAll);
  Peer& client = LoggedIn("u");
  std::string reply = Ask(client, "PASV");
  unsigned p1 = 0, p2 = 0;
  ASSERT_EQ(std::sscanf(reply.c_str(), "227 Entering Passive Mode (127,0,0,1,%u,%u).", &p1, &p2),
            2);
  // A plain socket is used because the test has to set SO_LINGER on it before closing.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<std::uint16_t>(p1 * 256 + p2));
  inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0);
  EXPECT_EQ(Ask(client, "STOR part.bin"), k150);
  ASSERT_EQ(send(fd, "partial", 7, 0), 7);
  // The bytes must be in the file before the reset, since a reset can discard data the receiver
  // has not read yet. Without this wait the final content check would depend on timing.
  ASSERT_TRUE(ftp_testing::WaitFor([&] { return Read("part.bin") == "partial"; }));
  // A close with a zero linger time resets the connection instead of ending it in order.
  struct linger hard = {1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  close(fd);
  EXPECT_EQ(client.Reply(), k426);
  EXPECT_NE(LogText().find(LogTail(2, 1, "Transfer aborted.")), std::string::npos);
  EXPECT_EQ(Read("part.bin"), "partial");
}

// An upload whose data connection was there before the command starts on the session's own
// thread; a command that comes while its data pauses is answered, and the data that follows
// (moved by the transfer thread from there on) still arrives in the same file.
TEST_F(Transfers, ACommandDuringAPauseOfAnUploadIsAnsweredAndTheUploadGoesOn) {
  AddUserWith("u", kAll);
  Peer& client = LoggedIn("u");
  runtime::TcpSocket data;
  ASSERT_TRUE(OpenPassive(client, data));
  EXPECT_EQ(Ask(client, "STOR paused.bin"), k150);
  ASSERT_TRUE(data.Send(std::string("first ")));
  ASSERT_TRUE(ftp_testing::WaitFor([&] { return Read("paused.bin") == "first "; }));
  EXPECT_EQ(Ask(client, "NOOP"), "200 Command okay.");
  ASSERT_TRUE(data.Send(std::string("second")));
  data.Close();
  EXPECT_EQ(client.Reply(), k226);
  EXPECT_EQ(Read("paused.bin"), "first second");
}

// How an upload ends when the file cannot be written: a full disk at once, any other failure
// after ten attempts in a row. What was written before stays.
struct WriteFailureCase {
  // Used both as the test name's suffix and as the printed form of the case, so it must be unique
  // and hold only letters, digits or underscores.
  const char* name;
  // The platform error code that the file seam is armed with for the upload's file.
  long error;
  const char* reply;
  const char* logged;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case by name;
// without it a failure would show the struct as raw bytes.
void PrintTo(const WriteFailureCase& c, std::ostream* out) { *out << c.name; }

class UploadWriteFailure : public Transfers,
                           public ::testing::WithParamInterface<WriteFailureCase> {};

// The upload goes in two parts around the arming of the seam. "first" must have reached the file
// before the seam is armed, or it would fail too and the check that earlier bytes stay would prove
// nothing. "second" then meets the error. The closing NOOP shows that the transfer sent a single
// final reply and that the session goes on.
TEST_P(UploadWriteFailure, AnswersAndLogsItsEnding) {
  const WriteFailureCase& c = GetParam();
  AddUserWith("u", kAll);
  Peer& client = LoggedIn("u");
  runtime::TcpSocket data;
  ASSERT_TRUE(OpenPassive(client, data));
  EXPECT_EQ(Ask(client, "STOR up.bin"), k150);
  ASSERT_TRUE(data.Send("first"));
  ASSERT_TRUE(ftp_testing::WaitFor([&] { return Read("up.bin") == "first"; }));
  platform::FailFileIoForTests(Drive("up.bin"), c.error);
  ASSERT_TRUE(data.Send("second"));
  EXPECT_EQ(client.Reply(), c.reply);
  EXPECT_NE(LogText().find(LogTail(2, 1, c.logged)), std::string::npos);
  EXPECT_EQ(Read("up.bin"), "first");
  EXPECT_EQ(Ask(client, "NOOP"), "200 Command okay.");
}

// The lambda supplies the last part of each test name, so the first case runs as
// Transfers/UploadWriteFailure.AnswersAndLogsItsEnding/DiskFull.
INSTANTIATE_TEST_SUITE_P(
    Transfers, UploadWriteFailure,
    ::testing::Values(
        WriteFailureCase{"DiskFull", platform::ErrorDiskFull,
                         "552 Requested file action aborted. Exceeded storage allocation.",
                         "Transfer aborted. Disk full!"},
        WriteFailureCase{"DeviceError", platform::ErrorIoDevice,
                         "451 Requested action aborted: local error in processing.",
                         "Transfer aborted. System error!"}),
    [](const ::testing::TestParamInfo<WriteFailureCase>& info) { return info.param.name; });

// The client never reads, and 64 MB is far beyond the socket buffers, so the download is stuck
// when the session is told to stop. The transfer has to end first: its 426 is expected ahead of
// the 421 that closes the control connection.
TEST_F(Transfers, EndingTheConnectionStopsAStalledDownload) {
  AddUserWith("u", kAll);
  Write("big.bin", Pattern(64 << 20));
  Peer& client = LoggedIn("u");
  runtime::TcpSocket data;
  ASSERT_TRUE(OpenPassive(client, data));
  EXPECT_EQ(Ask(client, "RETR big.bin"), k150);
  StopAll("Kicked. ");
  EXPECT_EQ(client.Reply(), k426);
  EXPECT_EQ(client.Reply(), "421 Kicked.  Closing control connection.");
}

TEST_F(Transfers, IdleCountdownPausesDuringATransferAndRestartsAtItsEnd) {
  Peer& client = IdleMinuteClient();
  Write("small.txt", "s");
  auto idleTimer = [&] {
    // Starts at 1 because 0 is the value that means no countdown is running: if the callback did
    // not run, the result could not pass for a paused timer.
    std::uint64_t deadline = 1;
    WithSession(1, [&](runtime::Session& s) { deadline = s.IdleTimer; });
    return deadline;
  };
  runtime::TcpSocket data;
  ASSERT_TRUE(OpenPassive(client, data));
  EXPECT_EQ(Ask(client, "RETR big.bin"), k150);
  EXPECT_EQ(idleTimer(), 0u);
  // Five minutes is well over the one-minute limit. The shift alone wakes nobody, so the session
  // is signalled to look at the clock again. That ABOR is still answered shows the running
  // transfer kept the limit from applying.
  ftp::SetSessionClockShiftForTests(5 * 60000);
  WithSession(1, [](runtime::Session& s) { s.Wake.Signal(); });
  EXPECT_EQ(Ask(client, "ABOR"), k426);
  EXPECT_EQ(client.Reply(), k226);
  EXPECT_EQ(Retrieve(client, "small.txt"), "s");
  // The end of the transfer starts the countdown again from then.
  ASSERT_TRUE(ftp_testing::WaitFor([&] { return idleTimer() > ftp::SessionClock(); }));
  // The deadline set after the small download lies about one minute beyond the five-minute shift,
  // so a shift of seven minutes passes it.
  ftp::SetSessionClockShiftForTests(7 * 60000);
  WithSession(1, [](runtime::Session& s) { s.Wake.Signal(); });
  EXPECT_EQ(client.Reply(), "421 Time limit exceeded.  Closing control connection.");
}

// A small upload ends on the session's own thread, within its command: the countdown starts
// again all the same, and a client that then goes quiet is timed out.
TEST_F(Transfers, IdleCountdownRestartsAfterAnUploadThatEndedWithinItsCommand) {
  Peer& client = IdleMinuteClient();
  auto idleTimer = [&] {
    std::uint64_t deadline = 0;
    WithSession(1, [&](runtime::Session& s) { deadline = s.IdleTimer; });
    return deadline;
  };
  Upload(client, "STOR small.bin", "s");
  ASSERT_TRUE(ftp_testing::WaitFor([&] { return idleTimer() > ftp::SessionClock(); }));
  ftp::SetSessionClockShiftForTests(2 * 60000);
  WithSession(1, [](runtime::Session& s) { s.Wake.Signal(); });
  EXPECT_EQ(client.Reply(), "421 Time limit exceeded.  Closing control connection.");
}

// A transfer that ends by ABOR or by a data connection that cannot be opened restarts the
// countdown as well: a client that then goes quiet is still timed out.
TEST_F(Transfers, IdleCountdownRestartsAfterAbortAndAfter425) {
  Peer& client = IdleMinuteClient();
  auto armed = [&] {
    std::uint64_t deadline = 0;
    WithSession(1, [&](runtime::Session& s) { deadline = s.IdleTimer; });
    return deadline != 0;
  };
  runtime::TcpSocket data;
  ASSERT_TRUE(OpenPassive(client, data));
  EXPECT_EQ(Ask(client, "RETR big.bin"), k150);
  EXPECT_FALSE(armed());
  EXPECT_EQ(Ask(client, "ABOR"), k426);
  EXPECT_EQ(client.Reply(), k226);
  EXPECT_TRUE(ftp_testing::WaitFor(armed));

  PortToAClosedPort(client);
  EXPECT_EQ(Ask(client, "RETR big.bin"),
            "425 Can't open data connection. The client's data port did not answer.");
  EXPECT_TRUE(ftp_testing::WaitFor(armed));
  ftp::SetSessionClockShiftForTests(2 * 60000);
  WithSession(1, [](runtime::Session& s) { s.Wake.Signal(); });
  EXPECT_EQ(client.Reply(), "421 Time limit exceeded.  Closing control connection.");
}

TEST_F(Transfers, ThrottledDownloadDeliversTheWholeFile) {
  AddUserWith("u", kAll).MaxDownSpeed = 7;
  // A 7 KB/s share sends 7168-byte blocks; a file below one second's budget is not paced.
  std::string content = Pattern(7000);
  Write("f.bin", content);
  Peer& client = LoggedIn("u");
  EXPECT_EQ(Retrieve(client, "f.bin"), content);
}

// Paced downloads read blocks; unpaced ones move the file with sendfile.
class FailingDownloads : public Transfers, public ::testing::WithParamInterface<std::int32_t> {};

// The seam is armed before RETR, so no read succeeds and the client gets 150, then 451, with no
// data. It must be disarmed before the last Retrieve, which shows that the same session can send
// the same file whole once reads work again.
TEST_P(FailingDownloads, WhoseReadsKeepFailingAnswer451) {
  AddUserWith("u", kAll).MaxDownSpeed = GetParam();
  Write("f.bin", Pattern(5000));
  Peer& client = LoggedIn("u");
  platform::FailFileIoForTests(Drive("f.bin"), platform::ErrorIoDevice);
  runtime::TcpSocket data;
  ASSERT_TRUE(OpenPassive(client, data));
  EXPECT_EQ(Ask(client, "RETR f.bin"), k150);
  EXPECT_EQ(client.Reply(), "451 Requested action aborted: local error in processing.");
  platform::FailFileIoForTests("", 0);
  EXPECT_EQ(ReadToEnd(data), "");
  EXPECT_NE(LogText().find(LogTail(2, 1, "Transfer aborted. System error!")), std::string::npos);
  EXPECT_EQ(Retrieve(client, "f.bin"), Pattern(5000));
}

// A speed of 100 takes the paced path and 0 the unpaced one, so both ways of sending meet the same
// failure and must answer alike.
INSTANTIATE_TEST_SUITE_P(Shares, FailingDownloads, ::testing::Values(100, 0),
                         [](const ::testing::TestParamInfo<std::int32_t>& info) {
                           return info.param == 0 ? std::string("Unpaced") : "Paced";
                         });

// One upload scenario: the content of t.txt beforehand, the commands, and the whole content
// expected afterwards. The list of commands must hold at least the uploading one, since the test
// takes its last element.
struct UploadCase {
  const char* name;
  const char* before;                 // nullptr: no file
  std::vector<std::string> commands;  // REST lines answer 350; the last one uploads "XYZ"
  std::string after;
};

class Uploads : public Transfers, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(Uploads, LeaveTheFileAsExpected) {
  const UploadCase& c = GetParam();
  AddUserWith("u", kAll);
  if (c.before != nullptr) Write("t.txt", c.before);
  Peer& client = LoggedIn("u");
  // Runs through every command but the last. Writing the bound as `i + 1 < size` avoids
  // subtracting from an unsigned size.
  for (std::size_t i = 0; i + 1 < c.commands.size(); ++i) {
    EXPECT_EQ(Ask(client, c.commands[i]), "350 Requested file action pending further information.");
  }
  Upload(client, c.commands.back(), "XYZ");
  EXPECT_EQ(Read("t.txt"), c.after);
}

// STOR alone replaces the file, so "abcdefgh" becomes "XYZ". After REST 3 it overwrites in place
// from byte 3 and does not cut the rest: "abc" + "XYZ" + "gh". APPE writes at the end whatever
// REST said, and both commands create a file that is not there.
INSTANTIATE_TEST_SUITE_P(
    Cases, Uploads,
    ::testing::Values(
        UploadCase{"StorNew", nullptr, {"STOR t.txt"}, "XYZ"},
        UploadCase{"StorReplaces", "abcdefgh", {"STOR t.txt"}, "XYZ"},
        UploadCase{"AppeAppends", "abc", {"APPE t.txt"}, "abcXYZ"},
        UploadCase{"AppeCreates", nullptr, {"APPE t.txt"}, "XYZ"},
        UploadCase{"RestStorResumes", "abcdefgh", {"REST 3", "STOR t.txt"}, "abcXYZgh"},
        UploadCase{"RestAppeIgnoresOffset", "abcdefgh", {"REST 3", "APPE t.txt"}, "abcdefghXYZ"}),
    [](const ::testing::TestParamInfo<UploadCase>& info) { return std::string(info.param.name); });

// An upload uses up the offset even when, as with APPE, it has no effect on where the bytes go.
// Had REST 4 survived the upload, the download would return "456789".
TEST_F(Transfers, RestIsConsumedByStorAndAppe) {
  AddUserWith("u", kAll);
  Write("f.txt", "0123456789");
  Peer& client = LoggedIn("u");
  for (const char* upload : {"STOR g.txt", "APPE g.txt"}) {
    Ask(client, "REST 4");
    Upload(client, upload, "x");
    EXPECT_EQ(Retrieve(client, "f.txt"), "0123456789") << upload;
  }
}

// A command that must be turned down, with the rights the user holds and the exact reply. Only
// file.txt and the directory dir exist; every other name in the cases is missing on purpose.
struct Refusal {
  const char* name;
  int rights;
  std::string command;
  std::string reply;
};

class Refusals : public Transfers, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, AnswerWithoutStarting) {
  const Refusal& r = GetParam();
  AddUserWith("u", r.rights);
  Write("file.txt", "x");
  mkdir(Host("dir").c_str(), 0755);
  Peer& client = LoggedIn("u");
  runtime::TcpSocket data;
  // The data connection is opened first so that the refusal comes from the path or the rights and
  // not from a missing PASV, which would be answered 425.
  ASSERT_TRUE(OpenPassive(client, data));
  EXPECT_EQ(Ask(client, r.command), r.reply);
  // Still described: the refusal did not use the PASV.
  EXPECT_EQ(Ask(client, "NOOP"), "200 Command okay.");
}

const std::string k550 = "550 Requested action not taken. ";
// Built from k550, so it has to stay below it: these constants are initialised in the order they
// appear in the file.
const std::string kDirDenied =
    k550 + "Access is denied to the directory containing specified file.";

// The right needed depends on the file. APPE asks for the write right when the file is new and the
// append right when it exists, while STOR asks for the write right in both cases. The wording
// differs too: STOR says "Write access is denied." and APPE "Write access denied.", so the texts
// can't be merged into one constant.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        Refusal{"RetrDirectory", kAll, "RETR dir",
                k550 + "File does not exist or access is denied."},
        Refusal{"RetrMissing", kAll, "RETR none",
                k550 + "File does not exist or access is denied."},
        Refusal{"RetrNoRead", kAll & ~model::RightRead, "RETR file.txt",
                k550 + "Read access denied."},
        Refusal{"StorDirectory", kAll, "STOR dir", k550 + "Path specifies an existing directory."},
        Refusal{"StorNoWrite", kAll & ~model::RightWrite, "STOR new.txt",
                k550 + "Write access is denied."},
        Refusal{"StorExistingNoWrite", kAll & ~model::RightWrite, "STOR file.txt",
                k550 + "Write access is denied."},
        Refusal{"AppeNewNoWrite", kAll & ~model::RightWrite, "APPE new.txt",
                k550 + "Write access denied."},
        Refusal{"AppeNoAppend", kAll & ~model::RightAppend, "APPE file.txt",
                k550 + "Append access denied."},
        Refusal{"StorThroughFile", kAll, "STOR file.txt/x", kDirDenied},
        Refusal{"StorThroughMissingDirectory", kAll, "STOR a/b", kDirDenied},
        Refusal{"AppeThroughMissingDirectory", kAll, "APPE a/b", kDirDenied},
        Refusal{"ListMissing", kAll, "LIST none", k550 + "Path not found."},
        Refusal{"ListNoRight", kAll & ~model::RightList, "LIST", k550 + "List access is denied."},
        Refusal{"NlstFileNoRight", kAll & ~model::RightList, "NLST file.txt",
                k550 + "List access is denied."}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// A finished transfer uses up its PASV, so the next one is refused until a new PASV or PORT. RETR
// and LIST word this refusal differently: only RETR's has the word "command".
TEST_F(Transfers, EveryTransferNeedsItsOwnPortOrPasv) {
  AddUserWith("u", kAll);
  Write("f.txt", "abc");
  Peer& client = LoggedIn("u");
  EXPECT_EQ(Retrieve(client, "f.txt"), "abc");
  EXPECT_EQ(Ask(client, "RETR f.txt"),
            "425 Can't open data connection. Send PASV or PORT command first.");
  EXPECT_EQ(Ask(client, "LIST"), "425 Can't open data connection. Send PASV or PORT first.");
}

// The 1 KB/s limit keeps the first download running while a second session asks to overwrite the
// file. The first session may still send PASV during its transfer, but a second RETR is refused as
// in use. ABOR then gives two replies: 426 for the transfer and 226 for ABOR itself.
TEST_F(Transfers, FileBeingDownloadedIsBusyForStor) {
  AddUserWith("u", kAll).MaxDownSpeed = 1;
  Write("f.bin", Pattern(64 * 1024));
  Peer& first = LoggedIn("u");
  runtime::TcpSocket data;
  ASSERT_TRUE(OpenPassive(first, data));
  EXPECT_EQ(Ask(first, "RETR f.bin"), k150);
  Peer& second = LoggedIn("u");
  runtime::TcpSocket other;
  ASSERT_TRUE(OpenPassive(second, other));
  EXPECT_EQ(Ask(second, "STOR f.bin"), "450 Requested file action not taken. File is busy.");
  EXPECT_EQ(Ask(first, "PASV").substr(0, 4), "227 ");
  EXPECT_EQ(Ask(first, "RETR f.bin"), "425 Can't open data connection. Data connection in use.");
  EXPECT_EQ(Ask(first, "ABOR"), k426);
  EXPECT_EQ(first.Reply(), k226);
}

TEST_F(Transfers, AborEndsADownloadToAClientThatDoesNotRead) {
  AddUserWith("u", kAll);
  // Far more than the socket buffers hold, so the thread waits in its send.
  Write("big.bin", Pattern(64 << 20));
  Peer& client = LoggedIn("u");
  runtime::TcpSocket data;
  ASSERT_TRUE(OpenPassive(client, data));
  EXPECT_EQ(Ask(client, "RETR big.bin"), k150);
  EXPECT_EQ(Ask(client, "ABOR"), k426);
  EXPECT_EQ(client.Reply(), k226);
  // An abort the client asked for is not logged as "Transfer aborted.", unlike a lost connection.
  EXPECT_EQ(LogText().find("Transfer aborted."), std::string::npos);
  // The data connection was closed: what was buffered drains, then the stream ends.
  ReadToEnd(data);
  EXPECT_FALSE(data.IsConnected());
  // With no transfer left to end, ABOR gives only its own 226.
  EXPECT_EQ(Ask(client, "ABOR"), k226);
}

// Nobody connects to the passive port, so RETR is still waiting when ABOR is handled. Both
// commands go in one send to leave no gap between them. No 150 is expected because the data
// connection never opened, yet the waiting transfer still answers 426 before ABOR's 226.
TEST_F(Transfers, AborDuringAPassiveWaitAndBeforeAnything) {
  AddUserWith("u", kAll);
  Write("f.txt", "abc");
  Peer& client = LoggedIn("u");
  EXPECT_EQ(Ask(client, "ABOR"), k226);
  EXPECT_EQ(Ask(client, "ABOR x"), "501 Syntax error in parameters or arguments.");
  EXPECT_EQ(Ask(client, "PASV").substr(0, 4), "227 ");
  client.Send("RETR f.txt\r\nABOR\r\n");
  EXPECT_EQ(client.Reply(), k426);
  EXPECT_EQ(client.Reply(), k226);
}

// 16 KB at 1 KB/s takes about 16 seconds, so the close falls in the middle of the download.
TEST_F(Transfers, ClientClosingMidDownloadGets426) {
  AddUserWith("u", kAll).MaxDownSpeed = 1;
  Write("f.bin", Pattern(16 * 1024));
  Peer& client = LoggedIn("u");
  runtime::TcpSocket data;
  ASSERT_TRUE(OpenPassive(client, data));
  EXPECT_EQ(Ask(client, "RETR f.bin"), k150);
  data.Close();
  EXPECT_EQ(client.Reply(), k426);
  EXPECT_NE(LogText().find(LogTail(2, 1, "Transfer aborted.")), std::string::npos);
}

// A client that stops taking or sending bytes on its data connection holds the transfer only
// for the stall bound (shortened here); the transfer then fails as lost, and the same client
// is served again.
TEST_F(Transfers, ADataConnectionThatTakesOrSendsNothingEndsWith426AfterTheStallBound) {
  ftp::SetDataStallMsForTests(300);
  struct Case {
    const char* name;
    std::uint32_t downSpeed;  // KB/s; 0 = unpaced, sent with sendfile
    const char* command;
  };
  // The speed of 1000000 KB/s selects the paced path without being the limit itself, so that what
  // holds the sender is the client that doesn't read. The upload case stalls the other way round:
  // the client connects and sends nothing.
  const Case cases[] = {
      {"unpaced download", 0, "RETR big.bin"},
      {"paced download", 1000000, "RETR big.bin"},
      {"upload", 0, "STOR up.bin"},
  };
  model::UserNode& user = AddUserWith("u", kAll);
  // Larger than every buffer between the two ends.
  Write("big.bin", "");
  // Extending an empty file gives 64 MB of zeros without having to build or write them; the
  // content doesn't matter, since no byte of it is checked.
  ASSERT_EQ(truncate(Host("big.bin").c_str(), 64 << 20), 0);
  Write("small.txt", "abc");
  Peer& client = LoggedIn("u");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The session is live by now and shares the model with the test, so the speed is changed
      // under the model's lock. Tests that set it before the login don't take the lock.
      std::lock_guard<std::recursive_mutex> model(server_.ModelLock);
      user.MaxDownSpeed = c.downSpeed;
    }
    runtime::TcpSocket data;
    ASSERT_TRUE(OpenPassive(client, data));
    EXPECT_EQ(Ask(client, c.command), k150);
    EXPECT_EQ(client.Reply(), k426);
    data.Close();
    EXPECT_EQ(Retrieve(client, "small.txt"), "abc");
  }
  ftp::SetDataStallMsForTests(0);
  EXPECT_NE(LogText().find(LogTail(2, 1, "Transfer aborted.")), std::string::npos);
}

// A transfer whose buffer cannot be had ends as a system error, and only that transfer: the
// same client and a further one are served as before.
TEST_F(Transfers, ABufferThatCannotBeHadEndsThatTransferWith451) {
  const std::string k451 = "451 Requested action aborted: local error in processing.";
  AddUserWith("u", kAll);
  std::string content = Pattern(1000);
  Write("f.bin", content);
  Peer& client = LoggedIn("u");
  for (const char* command : {"RETR f.bin", "STOR up.bin", "APPE up.bin"}) {
    SCOPED_TRACE(command);
    runtime::TcpSocket data;
    ASSERT_TRUE(OpenPassive(client, data));
    // Armed after PASV and right before the command, so that the failure falls on this transfer.
    // It covers one buffer only: the Retrieve at the end of each round succeeds without disarming
    // anything. The data connection is already open at that point, which is why 150 still comes
    // before the 451.
    ftp::FailNextTransferBufferForTests();
    EXPECT_EQ(Ask(client, command), k150);
    EXPECT_EQ(client.Reply(), k451);
    EXPECT_EQ(ReadToEnd(data), "");
    EXPECT_EQ(Retrieve(client, "f.bin"), content);
  }
  EXPECT_NE(LogText().find(LogTail(2, 1, "Transfer aborted. System error!")), std::string::npos);
  Upload(client, "STOR up.bin", "uploaded");
  EXPECT_EQ(Read("up.bin"), "uploaded");
  EXPECT_EQ(Retrieve(LoggedIn("u"), "f.bin"), content);
}

// A transfer thread that cannot start: work bound for it from the start is refused with 451
// alone; a transfer that needs it only after its 150 (a command came during a pause of an
// upload's data, a download's client took nothing yet) ends with 451 as a system error, and a
// command that came meanwhile is answered after it. Either way only that transfer ends: the
// session's next transfers start the thread and run.
TEST_F(Transfers, ATransferThreadThatCannotStartEndsOnlyThatTransferWith451) {
  const std::string k451 = "451 Requested action aborted: local error in processing.";
  AddUserWith("u", kAll);
  Write("f.txt", "abc");
  // Far more than the socket buffers hold: unread, the download fills them and is handed over.
  Write("big.bin", Pattern(64 << 20));
  // Where a transfer is handed over must not hang on the machine's speed: only a command or a
  // full data connection does it below.
  ftp::SetTransferHereMsForTests(60000);
  struct RefusedCase {
    const char* command;
    bool connectedFirst;
  };
  for (const RefusedCase& c : {RefusedCase{"NLST", true}, RefusedCase{"RETR f.txt", false},
                               RefusedCase{"STOR late.bin", false}}) {
    SCOPED_TRACE(c.command);
    Peer& client = LoggedIn("u");
    runtime::TcpSocket data;
    if (c.connectedFirst) {
      ASSERT_TRUE(OpenPassive(client, data));
    } else {
      ASSERT_EQ(Ask(client, "PASV").substr(0, 4), "227 ");
    }
    ftp::FailNextThreadStartForTests();
    EXPECT_EQ(Ask(client, c.command), k451);
    EXPECT_EQ(Ask(client, "NOOP"), "200 Command okay.");
    EXPECT_EQ(Retrieve(client, "f.txt"), "abc");
  }
  {
    SCOPED_TRACE("a download whose client takes nothing yet");
    Peer& client = LoggedIn("u");
    runtime::TcpSocket data;
    ASSERT_TRUE(OpenPassive(client, data));
    ftp::FailNextThreadStartForTests();
    EXPECT_EQ(Ask(client, "RETR big.bin"), k150);
    EXPECT_EQ(client.Reply(), k451);
    data.Close();
    EXPECT_NE(LogText().find(LogTail(2, 4, "Transfer aborted. System error!")),
              std::string::npos);
    EXPECT_EQ(Retrieve(client, "f.txt"), "abc");
  }
  Peer& client = LoggedIn("u");
  runtime::TcpSocket data;
  ASSERT_TRUE(OpenPassive(client, data));
  ftp::FailNextThreadStartForTests();
  EXPECT_EQ(Ask(client, "STOR paused.bin"), k150);
  ASSERT_TRUE(data.Send(std::string("first ")));
  ASSERT_TRUE(ftp_testing::WaitFor([&] { return Read("paused.bin") == "first "; }));
  client.Send("NOOP\r\n");
  EXPECT_EQ(client.Reply(), k451);
  EXPECT_EQ(client.Reply(), "200 Command okay.");
  EXPECT_EQ(ReadToEnd(data), "");
  EXPECT_NE(LogText().find(LogTail(2, 5, "Transfer aborted. System error!")), std::string::npos);
  EXPECT_EQ(Read("paused.bin"), "first ");
  Upload(client, "STOR up.bin", "uploaded");
  EXPECT_EQ(Read("up.bin"), "uploaded");
  EXPECT_EQ(Retrieve(client, "f.txt"), "abc");
}

TEST_F(Transfers, PassiveWindowEndsWith425) {
  AddUserWith("u", kAll);
  Write("f.txt", "abc");
  Peer& client = LoggedIn("u");
  EXPECT_EQ(Ask(client, "PASV").substr(0, 4), "227 ");
  EXPECT_EQ(Ask(client, "RETR f.txt"),
            "425 Can't open data connection. No data connection came from the client.");
}

// A connection to the passive port from 127.0.0.2, another address than the client's.
bool ConnectAsStranger(runtime::TcpSocket& stranger, std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    close(fd);
    return false;
  }
  return stranger.Attach(fd);
}

std::uint16_t PassivePort(const std::string& reply) {
  unsigned p1 = 0, p2 = 0;
  if (std::sscanf(reply.c_str(), "227 Entering Passive Mode (127,0,0,1,%u,%u).", &p1, &p2) != 2) {
    return 0;
  }
  return static_cast<std::uint16_t>(p1 * 256 + p2);
}

Peer& Transfers::PassiveClientOfFile(std::uint16_t& port) {
  AddUserWith("u", kAll);
  Write("f.txt", "abc");
  Peer& client = LoggedIn("u");
  port = PassivePort(Ask(client, "PASV"));
  return client;
}

TEST_F(Transfers, PassiveConnectionFromAnotherAddressIsRefused) {
  std::uint16_t port = 0;
  Peer& client = PassiveClientOfFile(port);
  ASSERT_NE(port, 0);
  client.Send("RETR f.txt\r\n");
  // A stranger's connection is closed at once without a byte.
  runtime::TcpSocket refused;
  ASSERT_TRUE(ConnectAsStranger(refused, port));
  EXPECT_EQ(ReadToEnd(refused), "");
  runtime::TcpSocket data;
  ASSERT_TRUE(data.Connect(port, "127.0.0.1"));
  EXPECT_EQ(client.Reply(), k150);
  EXPECT_EQ(ReadToEnd(data), "abc");
  EXPECT_EQ(client.Reply(), k226);
}

// Both waiting before the command: the stranger's, ahead in the queue, is closed unserved and
// the client's taken after it.
TEST_F(Transfers, WaitingPassiveConnectionFromAnotherAddressIsPassedOver) {
  std::uint16_t port = 0;
  Peer& client = PassiveClientOfFile(port);
  ASSERT_NE(port, 0);
  runtime::TcpSocket refused;
  ASSERT_TRUE(ConnectAsStranger(refused, port));
  runtime::TcpSocket data;
  ASSERT_TRUE(data.Connect(port, "127.0.0.1"));
  EXPECT_EQ(Ask(client, "RETR f.txt"), k150);
  EXPECT_EQ(ReadToEnd(refused), "");
  EXPECT_EQ(ReadToEnd(data), "abc");
  EXPECT_EQ(client.Reply(), k226);
}

TEST_F(Transfers, ActiveDownloadAndUploadThroughPort) {
  AddUserWith("u", kAll);
  Write("f.txt", "active bytes");
  Peer& client = LoggedIn("u");
  runtime::ListenSocket listener;
  ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
  std::uint16_t port = listener.LocalPort();
  EXPECT_EQ(Ask(client, "PORT " + LoopbackPortFields(port)), "200 Command okay.");
  client.Send("RETR f.txt\r\n");
  // In active mode the server connects to the client. Waiting for the listener with a time limit
  // makes a server that never connects fail the test instead of blocking it in Accept.
  ASSERT_GT(platform::WaitReadable({listener.WaitHandle()}, ftp_testing::kGuardMs), 0);
  runtime::TcpSocket data;
  data = listener.Accept();
  EXPECT_EQ(client.Reply(), k150);
  EXPECT_EQ(ReadToEnd(data), "active bytes");
  EXPECT_EQ(client.Reply(), k226);
}

TEST_F(Transfers, PortToAPortNobodyListensOnGets425) {
  AddUserWith("u", kAll);
  Write("f.txt", "x");
  Peer& client = LoggedIn("u");
  PortToAClosedPort(client);
  EXPECT_EQ(Ask(client, "RETR f.txt"),
            "425 Can't open data connection. The client's data port did not answer.");
}

TEST_F(Transfers, ListShowsEntriesLinksAndVirtualPaths) {
  AddUserWith("u", kAll).HideHidden = true;
  Write("readme.txt", std::string(512, 'r'));
  Write(".hidden", "h");
  mkdir(Host("pub").c_str(), 0755);
  mkdir(Host("target").c_str(), 0755);
  // 2003-03-17 12:00 UTC, and 40 days ago, shown with its time.
  SetTime(Host("pub"), 1047902400);
  SetTime(Host("target"), 1047902400);
  time_t recent = time(nullptr) - 40 * 86400;
  SetTime(Host("readme.txt"), static_cast<long>(recent));
  struct tm recentLocal;
  localtime_r(&recent, &recentLocal);
  char recentDate[16];
  std::strftime(recentDate, sizeof recentDate, "%b %e %H:%M", &recentLocal);
  {
    std::lock_guard<std::recursive_mutex> model(server_.ModelLock);
    server_.Links.Insert(Drive(""), {"docs", Drive("target"), true});
    server_.Links.Insert(Drive(""), {"off", Drive("target"), false});
    server_.VirtPaths.Insert(Drive(""), {"vp", Drive("target"), true});
    server_.VirtPaths.Insert(Drive(""), {"gone", Drive("missing"), true});
  }
  Peer& client = LoggedIn("u");
  std::string mask = "rw-rw-rw-   1 group    user     ";
  std::string dirMask = "rwxrwxrwx   1 group    user     ";
  char pubDate[16];
  struct tm pubLocal;
  time_t pubTime = 1047902400;
  localtime_r(&pubTime, &pubLocal);
  std::strftime(pubDate, sizeof pubDate, "%b %e  %Y", &pubLocal);
  std::string listing = Listing(client, "LIST");
  std::string expectedTail = "d" + dirMask + "0 " + pubDate + " pub\r\n" + "-" + mask +
                             "512 " + recentDate + " readme.txt\r\n" + "d" + dirMask + "0 " +
                             pubDate + " target\r\n" + "l" + mask +
                             "0 Jan  1  1980 docs -> \r\n" + "d" + dirMask + "0 " + pubDate +
                             " vp\r\n";
  ASSERT_GE(listing.size(), expectedTail.size());
  EXPECT_EQ(listing.substr(listing.size() - expectedTail.size()), expectedTail);
  EXPECT_EQ(listing.find(".hidden"), std::string::npos);
  // Names only: "." and ".." are no names to fetch.
  EXPECT_EQ(Listing(client, "NLST"), "pub\r\nreadme.txt\r\ntarget\r\ndocs\r\nvp\r\n");
  EXPECT_EQ(Listing(client, "NLST readme.txt"), "readme.txt\r\n");
}

TEST_F(Transfers, EmptyDirectoryListsWith150And226AndHiddenShowsWithoutHideHidden) {
  AddUserWith("u", kAll).HideHidden = false;
  mkdir(Host("empty").c_str(), 0755);
  Write(".dot", "");
  Peer& client = LoggedIn("u");
  EXPECT_EQ(Listing(client, "NLST empty"), "");
  EXPECT_EQ(Listing(client, "NLST"), ".dot\r\nempty\r\n");
}

TEST_F(Transfers, LsOptionsBeforeThePathAreDropped) {
  AddUserWith("u", kAll);
  mkdir(Host("docs").c_str(), 0755);
  Write("docs/a.txt", "a");
  Write("-x", "dash");
  Peer& client = LoggedIn("u");
  const struct {
    const char* command;
    const char* listing;
  } cases[] = {
      {"NLST -la", "-x\r\ndocs\r\n"},
      {"NLST -a", "-x\r\ndocs\r\n"},
      {"NLST -la docs", "a.txt\r\n"},
      {"NLST -l -a docs", "a.txt\r\n"},
      {"NLST ./-x", "-x\r\n"},
      {"NLST -la ./-x", "-x\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Listing(client, c.command), c.listing) << c.command;
  }
  // LIST takes the same path: its lines for the directory end in the names above.
  std::string lines = Listing(client, "LIST -la docs");
  EXPECT_EQ(lines.substr(lines.size() - 8), " a.txt\r\n") << lines;
  EXPECT_EQ(Listing(client, "LIST -a"), Listing(client, "LIST"));
  EXPECT_EQ(Ask(client, "PASV").substr(0, 4), "227 ");
  EXPECT_EQ(Ask(client, "LIST -la none"), "550 Requested action not taken. Path not found.");
}

// The name is taken literally. Were "*" treated as a pattern, "other" would be listed as well.
TEST_F(Transfers, ListOfAFileNamedStarIsThatFile) {
  AddUserWith("u", kAll);
  Write("*", "star");
  Write("other", "o");
  Peer& client = LoggedIn("u");
  EXPECT_EQ(Listing(client, "NLST *"), "*\r\n");
}

}  // namespace
