/*
 * Tests the command layer from the test thread, with no connection thread in between. Tables of
 * input and expected result cover the helpers that split a line, upper-case it and decide whether
 * its argument is hidden. The Gates tests then pass a word and argument to Dispatch on a Session
 * whose control socket is the accepted end of a loopback connection, and read the reply at the
 * client end. Login, options and transfer state are set by writing the fields directly, so a gate
 * is reached without the commands that normally lead to it.
 */
#include "ftp/commands.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/registry.h"
#include "platform/wait.h"
#include "runtime/server.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kGuardMs = 10000;  // only keeps a broken build from hanging

// The first blank ends the word and is dropped; further blanks stay with the argument, so "CWD
// /my dir" with four blanks keeps three in front of the path. An argument of blanks alone becomes
// empty. The refused rows have no blank and more than four characters, while "STOR\ta b" is served
// with a six-character word because a blank follows it.
TEST(SplitCommandLine, WordAndArgument) {
  const struct {
    std::string line;
    bool served;
    std::string word;
    std::string argument;
  } cases[] = {
      {"NOOP", true, "NOOP", ""},
      {"cwd /pub", true, "cwd", "/pub"},
      {"CWD /my dir  ", true, "CWD", "/my dir  "},
      // lftp's upload of " lead space.txt": the name keeps its own blank.
      {"STOR  lead space.txt", true, "STOR", " lead space.txt"},
      {"CWD    /my dir", true, "CWD", "   /my dir"},
      {"USER   ", true, "USER", ""},
      {"USER ", true, "USER", ""},
      {"", true, "", ""},
      {"   ", true, "", ""},
      {" PASS x", true, "", "PASS x"},
      {"   PASS x", true, "", "  PASS x"},
      {"ABC", true, "ABC", ""},
      {"ABCDE", false, "", ""},
      {"ABCDEFGHIJ", false, "", ""},
      {"RETR\ta", false, "", ""},  // a tab is no blank
      {"STOR\ta b", true, "STOR\ta", "b"},
      {"XPWD x", true, "XPWD", "x"},
  };
  for (const auto& c : cases) {
    ftp::CommandLine parsed;
    ASSERT_EQ(ftp::SplitCommandLine(c.line, parsed), c.served) << "[" << c.line << "]";
    if (!c.served) continue;
    EXPECT_EQ(parsed.Word, c.word) << "[" << c.line << "]";
    EXPECT_EQ(parsed.Argument, c.argument) << "[" << c.line << "]";
  }
}

// Byte 0xE9 must come back unchanged; a conversion that follows the locale could turn it into
// another byte.
TEST(AsciiUpper, OnlyLettersAToZ) {
  EXPECT_EQ(ftp::AsciiUpper("noop"), "NOOP");
  EXPECT_EQ(ftp::AsciiUpper("r\xe9tr-1"), "R\xe9TR-1");
}

// With an empty word the argument is searched for a leading PASS, because a line that starts with
// a blank is split that way: " PASS x" gives the word "" and the argument "PASS x". PASS must be a
// whole word there, so "PASSWORD x" is not hidden.
TEST(HidesArgument, PassInAnyCaseAndAfterLeadingBlanks) {
  const struct {
    std::string word;
    std::string argument;
    bool hidden;
  } cases[] = {
      {"PASS", "secret", true},  {"pass", "secret", true}, {"PaSs", "", true},
      {"", "PASS secret", true}, {"", "pass", true},       {"", "PASSWORD x", false},
      {"", "  PASS secret", true}, {"", "   ", false},
      {"USER", "PASS", false},   {"PASSX", "y", false},    {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ftp::HidesArgument({c.word, c.argument}), c.hidden) << c.word << "|" << c.argument;
  }
}

// One Session on a connected socket, dispatched to directly from the test thread.
class Gates : public ::testing::Test {
 protected:
  // Port 0 lets the system choose a free port. Connect can finish before Accept is called, as the
  // kernel completes the handshake for a listening socket, so one thread can play both ends.
  Gates() : registry_(dir_.Path() + "/registry.db"), server_(dir_.DrivePath(), registry_) {
    EXPECT_TRUE(listener_.Listen(0, "127.0.0.1"));
    EXPECT_TRUE(client_.Connect(listener_.LocalPort(), "127.0.0.1"));
    platform::WaitReadable({listener_.WaitHandle()}, kGuardMs);
    session_.ControlSocket = listener_.Accept();
    session_.Server = &server_;
  }

  // The reply that Dispatch sent, without its CR LF.
  std::string Run(const std::string& word, const std::string& argument) {
    // The fixed "NOOP" is the previous command word, which STAT reports.
    ftp::Dispatch(session_, word, argument, "NOOP");
    if (platform::WaitReadable({client_.WaitHandle()}, kGuardMs) <= 0) return "<nothing>";
    // One Receive is taken as the whole reply, so a test must not leave an unread reply behind for
    // the next call.
    std::string got = client_.Receive();
    return got.size() >= 2 ? got.substr(0, got.size() - 2) : got;
  }

  // Declared before registry_ and server_, whose constructors use its path; members are built in
  // declaration order.
  testing_support::TempDir dir_;
  platform::RegistryStore registry_;
  runtime::Server server_;
  runtime::ListenSocket listener_;
  runtime::TcpSocket client_;
  runtime::Session session_;
};

const std::string k530 = "530 Not logged in.";
const std::string k501 = "501 Syntax error in parameters or arguments.";
const std::string k502 = "502 Command not implemented.";

// All rows share one session, so no row may log it in. CDUP shows the order of the checks: with an
// argument it gets 501 even without a login, and without an argument 530.
TEST_F(Gates, WithoutLoginOnlyTheLoginAndStatusCommandsAndFixedAnswersAreServed) {
  const struct {
    const char* word;
    const char* argument;
    std::string reply;
  } cases[] = {
      {"PORT", "127,0,0,1,4,0", k530}, {"PASV", "", k530},  {"MODE", "S", k530},
      {"TYPE", "I", k530},             {"STRU", "F", k530}, {"CWD", "/", k530},
      {"CDUP", "", k530},              {"CDUP", "x", k501}, {"LIST", "", k530},
      {"NLST", "", k530},              {"RMD", "d", k530},  {"MKD", "d", k530},
      {"PWD", "", k530},               {"REST", "1", k530}, {"STOR", "f", k530},
      {"RETR", "f", k530},             {"APPE", "f", k530}, {"RNFR", "f", k530},
      {"RNTO", "f", k530},             {"DELE", "f", k530}, {"SIZE", "f", k530},
      {"ABOR", "", "226 Closing data connection."}, {"ABOR", "x", k501}, {"SYST", "x", k501},
      {"SYST", "", "215 UNIX Type: L8"},
      {"USER", "", k501},
      {"PASS", "x", "503 Bad sequence of commands.  Send USER command first."},
      {"SITE", "x", "500 Syntax error, command unrecognized."},
      {"ACCT", "x", "202 Command not implemented, superfluous at this site."},
      {"SMNT", "", "202 Command not implemented, superfluous at this site."},
      {"ALLO", "1", "202 Command not implemented, superfluous at this site."},
      {"STOU", "", k502},
      {"NOOP", "anything", "200 Command okay."},
      {"XPWD", "", "500 Syntax error, command unrecognized."},
      {"", "", "500 Syntax error, command unrecognized."},
      {"noop", "", "500 Syntax error, command unrecognized."},  // the loop upper-cases first
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.word, c.argument), c.reply) << c.word << " " << c.argument;
  }
}

// LoggedIn is set with no user behind it, which is why CDUP passes the login gate and still ends
// in 550.
TEST_F(Gates, LoggedInTheArgumentAndSequenceRulesFollow) {
  session_.LoggedIn = true;
  const struct {
    const char* word;
    const char* argument;
    std::string reply;
  } cases[] = {
      {"PASV", "x", k501},
      {"PASV", "", "550 Requested action not taken.  No permission to use passive mode. Send PORT "
                   "command instead."},
      {"MODE", "SS", k501},
      {"MODE", "S", "200 Mode set to Stream."},
      {"TYPE", "A N", "200 Type set to Ascii - NonPrint."},
      {"TYPE", "L 8 ", k501},
      {"STRU", "FF", k501},
      {"CWD", "", k501},
      {"CDUP", "", "550 Requested action not taken. Access is denied."},  // CWD "..": no user, no right
      {"PWD", "x", k501},
      {"LIST", "", "425 Can't open data connection. Send PASV or PORT first."},
      {"NLST", "x", "425 Can't open data connection. Send PASV or PORT first."},
      {"RETR", "", k501},
      {"RETR", "f", "425 Can't open data connection. Send PASV or PORT command first."},
      {"STOR", "f", "425 Can't open data connection. Send PASV or PORT command first."},
      {"APPE", "f", "425 Can't open data connection. Send PASV or PORT command first."},
      {"RNTO", "", k501},
      {"RNTO", "f", "503 Bad sequence of commands. Send RNFR command first."},
      {"REST", "", k501},
      {"DELE", "", k501},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.word, c.argument), c.reply) << c.word << " " << c.argument;
  }
}

// DataSpecified is set so that the refusal can come only from the running transfer. Once the flag
// is cleared, RETR gets past both 425 answers and fails on the file itself.
TEST_F(Gates, DataConnectionInUseWhileATransferThreadRuns) {
  session_.LoggedIn = true;
  session_.DataSpecified = true;
  session_.TransferThreadRunning = true;
  for (const char* word : {"LIST", "NLST", "RETR", "STOR", "APPE"}) {
    EXPECT_EQ(Run(word, "f"), "425 Can't open data connection. Data connection in use.") << word;
  }
  session_.TransferThreadRunning = false;
  EXPECT_EQ(Run("RETR", "f"), "550 Requested action not taken. File does not exist or access is denied.");
}

TEST_F(Gates, PassiveModeAllowedReachesTheHandler) {
  session_.LoggedIn = true;
  server_.Options.AllowPasv = true;
  EXPECT_EQ(Run("PASV", "").rfind("227 Entering Passive Mode (", 0), 0u);
}

// The session is not logged in, yet the answer is 421 and not 530: the stop check comes before the
// login check.
TEST_F(Gates, TransfersWhileTheServerStopsAfterTransfersEndTheConnectionFirst) {
  server_.Options.Offline = true;
  server_.Options.StopAfterTransfers = true;
  EXPECT_EQ(Run("RETR", "f"), "421 Service is going down. Closing control connection.");
  EXPECT_FALSE(session_.ControlSocket.IsConnected());
}

// With a transfer under way the same reply is sent but the socket stays open, and the close is
// left to CloseAfterTransfer.
TEST_F(Gates, StopModeDuringATransferClosesOnlyAfterIt) {
  server_.Options.Offline = true;
  server_.Options.StopAfterTransfers = true;
  session_.TransferState = runtime::TransferSending;
  EXPECT_EQ(Run("STOR", "f"), "421 Service is going down. Closing control connection.");
  EXPECT_TRUE(session_.ControlSocket.IsConnected());
  EXPECT_TRUE(session_.CloseAfterTransfer);
}

TEST_F(Gates, StatGetsThePreviousCommandWord) {
  EXPECT_EQ(Run("STAT", ""),
            "211-ClientIP: Not logged in\r\n211-Type: A\r\n211-Mode: S\r\n211-Structure: F\r\n"
            "211-Last command: NOOP\r\n211 End of status.");
  // With a path it is a listing, which needs a login as LIST does.
  EXPECT_EQ(Run("STAT", "/"), "530 Not logged in.");
}

}  // namespace
