// Connection threads on real loopback connections: admission, greeting, the command loop, the
// login commands, time limits and the two ways a connection ends.

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ftp/commands.h"
#include "ftp/connection_thread.h"
#include "platform/clock.h"
#include "tests/ftp/ftp_session_fixture.h"

namespace {

using ftp_testing::kNothing;
using ftp_testing::Peer;
using ftp_testing::SessionFixture;

const std::string kGreeting = "220 Server Local Server ready for new user.";
const std::string k331 = "331 User name okay, need password.";
const std::string k230 = "230 User logged in, proceed.";
const std::string k530 = "530 Not logged in.";
const std::string k500 = "500 Syntax error, command unrecognized.";
// Some replies have two blanks between their sentences and others one. The tests compare whole
// replies, so the blanks count.
const std::string k503User = "503 Bad sequence of commands.  Send USER command first.";
const std::string kTimeLimit = "421 Time limit exceeded.  Closing control connection.";
// Starts with CR LF because it is appended to the first line of the STAT reply, whose text depends
// on the login.
const std::string kStatusTail = "\r\n211-Type: A\r\n211-Mode: S\r\n211-Structure: F\r\n";

// Adds login, clock and user helpers to the session fixture. Event lines arrive on `admin` in
// order and stay there until read, so a test with InformConns on has to read the lines its steps
// cause before it can check a later one. Command already takes the LastCmd line of the command it
// sends; a plain Send leaves that line to the test.
class Connections : public SessionFixture {
 protected:
  // A successful PASS causes four event lines: LastCmd, Login, WorkingDir and Transfer. All four
  // are read here, so the next admin.Line() in the test belongs to whatever it does after the
  // login. It does not suit a login that USER alone completes, because the first reply must be
  // 331.
  void LogIn(Peer& client, const std::string& login, const std::string& password) {
    EXPECT_EQ(Command(client, "USER " + login), k331);
    client.Send("PASS " + password + "\r\n");
    admin.Line();  // LastCmd
    EXPECT_EQ(client.Reply(), k230);
    admin.Line();  // Login
    admin.Line();  // WorkingDir
    admin.Line();  // Transfer
  }

  // Moves the deadline clock on and lets connection `id` look at it.
  void PassMinutes(int id, unsigned minutes) {
    // The shift is given in milliseconds, so 2 minutes become 120000. It is not tied to a session,
    // whereas the signal goes to `id` alone: that thread may be waiting on a deadline worked out
    // before the shift and has to look again.
    ftp::SetSessionClockShiftForTests(minutes * 60000ull);
    WithSession(id, [](runtime::Session& s) { s.Wake.Signal(); });
  }

  // A user whom any number of connections may log in as.
  model::UserNode& AddUnlimitedUser(const std::string& login, const std::string& password) {
    // A limit of 0 means none. With the limits AddUser gives, a second login under the same name
    // is refused, so tests with two logged-in connections of one user need this.
    model::UserNode& user = AddUser(login, password);
    user.MaxUsers = 0;
    user.MaxUsersPerIP = 0;
    return user;
  }

  // Reads under ModelLock, as connection threads change the count while the test runs, and returns
  // a copy that may be out of date once the lock is gone. Tests therefore wait for a reply or a
  // Del line first.
  int RefCountOf(model::UserNode& user) {
    std::lock_guard<std::recursive_mutex> model(server_.ModelLock);
    return user.RefCount;
  }
};

// Follows one connection through three channels: the replies, the event lines and the log. The
// command is typed in lower case and reported as USER, and PASS is reported with its blank but
// without the password.
TEST_F(Connections, OneSessionFromGreetingToQuitInEventsAndLog) {
  AddUser("bob", "secret");
  Peer& client = Connect();
  EXPECT_EQ(client.Reply(), kGreeting);
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 New");
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 IPAddress 127.0.0.1");

  client.Send("user bob\r\n");
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 LastCmd USER bob");
  EXPECT_EQ(client.Reply(), k331);
  client.Send("PASS secret\r\n");
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 LastCmd PASS ");
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 Login bob");
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 WorkingDir /");
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 Transfer 0");
  EXPECT_EQ(client.Reply(), k230);
  client.Send("QUIT\r\n");
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 LastCmd QUIT ");
  // Leaving empties the login and the folder in the events before Del follows.
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 Login ");
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 WorkingDir ");
  EXPECT_EQ(client.Reply(), "221 Service closing control connection.");
  EXPECT_TRUE(client.Ended());
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 Del");
  // Checked only after Del has been read, since the client can see its socket end before the
  // session is gone from the list.
  EXPECT_EQ(SessionCount(), 0u);

  std::string log = LogText();
  const struct {
    int level;
    std::string text;
  } expected[] = {
      {1, "New client IP: 127.0.0.1"},
      {8, "220 Server Local Server ready for new user."},
      {4, "USER bob"},
      {8, "331 User name okay, need password."},
      {4, "PASS "},
      {8, "230 User logged in, proceed."},
      {4, "QUIT "},
      {8, "221 Service closing control connection."},
      {1, "Client disconnected."},
  };
  std::size_t at = 0;
  for (const auto& line : expected) {
    // The search starts where the previous line was found, which is what checks the order. After a
    // miss `at` is npos, so the later lines fail as well; the first failure is the one to look at.
    at = log.find(LogTail(line.level, 1, line.text), at);
    EXPECT_NE(at, std::string::npos) << "in order: " << line.text;
  }
  // Covers the whole log, not just the PASS line.
  EXPECT_EQ(log.find("secret"), std::string::npos);
}

// One scripted conversation: the server is set up, a client connects, and the steps are played in
// order on that one connection. A step therefore depends on those before it, such as a pending
// USER.
struct Dialog {
  // Becomes part of the test's name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  std::function<void(runtime::Server&)> setup;
  std::vector<std::pair<std::string, std::string>> steps;  // line sent, whole reply
};

// Joins the fixture with the table row; every row runs on a fixture of its own, so users and
// options do not carry over.
class Dialogs : public Connections, public ::testing::WithParamInterface<Dialog> {};

TEST_P(Dialogs, RepliesInOrder) {
  const Dialog& dialog = GetParam();
  // No event line is read in this test, so the events are switched off.
  server_.InformConns = false;
  // Runs before the client connects, so the greeting and the first command already see the changed
  // options and users.
  dialog.setup(server_);
  Peer& client = Connect();
  ASSERT_EQ(client.Reply(), kGreeting);
  for (const auto& [line, reply] : dialog.steps) {
    client.Send(line + "\r\n");
    EXPECT_EQ(client.Reply(), reply) << "after [" << line << "]";
  }
}

void Bob(runtime::Server& s) { ftp_testing::AddUser(s, "bob", "secret"); }

// Built from kStatusTail, which has to stay above it: constants with run-time initialization in
// one source file are set up in the order of their definition.
const std::string kStatBeforeLogin = "211-ClientIP: Not logged in" + kStatusTail;

// The rows fix the login sequence as much as the texts. PASS uses up the pending login whether it
// succeeds or is wrong, so the next PASS gets 503, while a USER refused for lack of an argument
// leaves the earlier name pending. A disabled account is named only after the right password:
// "PASS wrong" gets the plain 530. Its name is then quoted as stored ("Bob"), but in lower case
// ("guest") when the account has no password and USER alone decides.
INSTANTIATE_TEST_SUITE_P(
    Commands, Dialogs,
    ::testing::Values(
        Dialog{"RightPassword",
               Bob,
               {{"USER bob", k331}, {"PASS secret", k230}, {"PASS secret", k503User}}},
        Dialog{"WrongPasswordThenPassAgain",
               Bob,
               {{"USER bob", k331}, {"PASS Secret", k530}, {"PASS secret", k503User}}},
        Dialog{"UnknownLogin",
               Bob,
               {{"USER nobody", k331}, {"PASS secret", k530}, {"PASS secret", k530}}},
        Dialog{"PassBeforeUser",
               Bob,
               {{"PASS secret", k503User}, {"USER bob", k331}, {"PASS secret", k230}}},
        Dialog{"UserWithoutArgumentKeepsThePendingLogin",
               Bob,
               {{"USER bob", k331},
                {"USER", "501 Syntax error in parameters or arguments."},
                {"USER    ", "501 Syntax error in parameters or arguments."},
                {"PASS secret", k230}}},
        Dialog{"AnonymousRefused",
               [](runtime::Server& s) { ftp_testing::AddUser(s, "anonymous", ""); },
               {{"USER AnOnYmOuS", "530 No Anonymous connections allowed on this server."},
                {"PASS x", k503User}}},
        Dialog{"AnonymousAllowed",
               [](runtime::Server& s) {
                 // With an empty password USER is answered with 230 at once; no PASS is expected,
                 // and one that comes gets 503.
                 ftp_testing::AddUser(s, "anonymous", "");
                 s.Options.AllowAnonymous = true;
               },
               {{"USER anonymous", k230}, {"PASS x", k503User}}},
        Dialog{"RefusedAnonymousKeepsTheFirstLogin",
               Bob,
               {{"USER bob", k331},
                {"USER anonymous", "530 No Anonymous connections allowed on this server."},
                {"PASS secret", k230}}},
        Dialog{"DisabledAccountQuotedAsStoredAfterTheRightPassword",
               [](runtime::Server& s) { ftp_testing::AddUser(s, "Bob", "secret").Disabled = true; },
               {{"USER bob", k331},
                {"PASS wrong", k530},
                {"USER BOB", k331},
                {"PASS secret", "530 Account Bob is disabled."}}},
        Dialog{"DisabledAccountWithoutPasswordQuotedInLowerCase",
               [](runtime::Server& s) { ftp_testing::AddUser(s, "Guest", "").Disabled = true; },
               {{"USER GUEST", "530 Account guest is disabled."}}},
        Dialog{"RefusedByTheUsersIpMasks",
               [](runtime::Server& s) {
                 // `false` makes this a refusing mask. It takes effect at PASS: USER still gets
                 // 331, and the right password is then answered with the denial.
                 ftp_testing::AddUser(s, "bob", "secret").IPAccess.push_back({"127.0.0.1", false});
               },
               {{"USER bob", k331}, {"PASS secret", "530 Access to this server is denied."}}},
        Dialog{"CaseSensitiveLoginTypedInAnotherCase",
               [](runtime::Server& s) {
                 // Without this flag a stored "Bob" is found under any case, as the
                 // disabled-account row shows with "USER BOB". With it, "USER bob" still gets 331
                 // and the mismatch shows only as the 530 after PASS.
                 ftp_testing::AddUser(s, "Bob", "secret").LoginCaseSensitive = true;
               },
               {{"USER bob", k331},
                {"PASS secret", k530},
                {"USER Bob", k331},
                {"PASS secret", k230}}},
        Dialog{"Parsing",
               Bob,
               {{"noop", "200 Command okay."},
                {"NOOP with an argument", "200 Command okay."},
                {"XPWD x", k500},
                {"", k500},
                {"   ", k500},
                {"ABCDEFGHIJ", k500},
                {"ABC", k500},
                {"ACCT x", "202 Command not implemented, superfluous at this site."},
                {"ALLO 10", "202 Command not implemented, superfluous at this site."},
                {"STOU", "502 Command not implemented."},
                {"SITE CHMOD", k500}}},
        Dialog{"LoginGates",
               Bob,
               {{"CWD /", k530},
                {"RETR a", k530},
                {"CDUP x", "501 Syntax error in parameters or arguments."},
                {"CDUP", k530},
                {"USER bob", k331},
                {"PASS secret", k230},
                {"CWD /", "250 Working directory changed to \"/\"."},
                {"RETR a", "425 Can't open data connection. Send PASV or PORT command first."}}},
        Dialog{"SystAndHelp",
               [](runtime::Server& s) { s.Options.SystReply = "Vortan"; },
               {{"SYST", "215 Vortan"},
                {"SYST x", "501 Syntax error in parameters or arguments."},
                {"HELP abor", "214 ABOR -> abort transfer in progress."},
                {"HELP SIZE",
                 "214 Unrecognized command in HELP parameter. Type HELP for list of commands."},
                {"HELP",
                 "211-Below is the list of recognized commands (* means not imlpemented).\r\n"
                 "211-ABOR  ACCT* ALLO* APPE  CDUP  CWD   DELE  EPRT* EPSV  FEAT\r\n"
                 "211-HELP  LIST  MDTM  MKD   MODE  NLST  NOOP  OPTS  PASS  PASV\r\n"
                 "211-PORT  PWD   QUIT  REIN  REST  RETR  RMD   RNFR  RNTO  SITE*\r\n"
                 "211-SMNT* STAT  STOR  STOU* STRU  SYST  TYPE  USER\r\n"
                 "211 For more information about specific command type \"HELP command\""}}},
        Dialog{"ExtensionsBeforeLogin",
               Bob,
               {{"FEAT", "211-Features:\r\n MDTM\r\n SIZE\r\n REST STREAM\r\n EPSV\r\n UTF8\r\n211 End"},
                {"FEAT x", "501 Syntax error in parameters or arguments."},
                {"OPTS UTF8 ON", "200 Always in UTF8 mode."},
                {"opts utf8 on", "200 Always in UTF8 mode."},
                {"OPTS UTF8 OFF", "501 Syntax error in parameters or arguments."},
                {"OPTS MLST type;size;", "501 Syntax error in parameters or arguments."},
                {"OPTS", "501 Syntax error in parameters or arguments."},
                {"EPRT |1|127.0.0.1|6000|", "502 Command not implemented."},
                {"EPSV", k530},
                {"MDTM a.txt", k530},
                {"STAT /", k530}}},
        Dialog{"StatBeforeAndAfterLogin",
               Bob,
               {{"STAT", kStatBeforeLogin + "211-Last command: \r\n211 End of status."},
                {"stat", kStatBeforeLogin + "211-Last command: STAT\r\n211 End of status."},
                {"USER bob", k331},
                {"PASS secret", k230},
                {"STAT", "211-ClientIP: 127.0.0.1" + kStatusTail +
                             "211-Last command: PASS\r\n211 End of status."}}},
        Dialog{"ReinLogsOut",
               Bob,
               {{"USER bob", k331}, {"PASS secret", k230}, {"REIN", kGreeting}, {"CWD /", k530}}},
        Dialog{"UserWhileLoggedInLogsOutEvenWhenRefused",
               Bob,
               {{"USER bob", k331},
                {"PASS secret", k230},
                {"USER anonymous", "530 No Anonymous connections allowed on this server."},
                {"CWD /", k530}}}),
    [](const ::testing::TestParamInfo<Dialog>& info) { return std::string(info.param.name); });

// Covers both ways in which TCP ignores line boundaries: three commands in one send must give
// three replies, and one command spread over three sends must give one.
TEST_F(Connections, CommandsSentInOneSegmentAreAnsweredInOrder) {
  server_.InformConns = false;
  Peer& client = Connect();
  ASSERT_EQ(client.Reply(), kGreeting);
  client.Send("NOOP\r\nSYST\r\nHELP quit\r\n");
  EXPECT_EQ(client.Reply(), "200 Command okay.");
  EXPECT_EQ(client.Reply(), "215 UNIX Type: L8");
  EXPECT_EQ(client.Reply(), "214 QUIT -> close connection.");
  // The pieces may arrive apart or joined. If apart, "NOOP\r" must be kept until the LF comes,
  // since CR alone ends no line.
  client.Send("NO");
  client.Send("OP\r");
  client.Send("\n");
  EXPECT_EQ(client.Reply(), "200 Command okay.");
}

TEST_F(Connections, AborAfterTelnetInterruptOrAsUrgentDataReachesTheParser) {
  server_.InformConns = false;
  Peer& client = Connect();
  ASSERT_EQ(client.Reply(), kGreeting);
  // As lftp: IAC IP, then IAC DM as urgent data, then the command.
  client.Send("\xff\xf4");
  // A one-byte urgent send makes this IAC the urgent byte. Unless the receiver takes urgent data
  // inline, it would be missing from the normal stream and the DM after it would stand alone.
  ASSERT_EQ(send(client.socket.WaitHandle(), "\xff", 1, MSG_OOB), 1);
  // The literal is split because a hex escape takes in every hex digit that follows: in "\xf2ABOR"
  // the A and B would become part of the number.
  client.Send("\xf2" "ABOR\r\n");
  EXPECT_EQ(client.Reply(), "226 Closing data connection.");
  // As Python's ftplib: the whole line as urgent data.
  ASSERT_EQ(send(client.socket.WaitHandle(), "ABOR\r\n", 6, MSG_OOB), 6);
  // Of a longer urgent send only the last byte is urgent, here the LF, so this reply also shows
  // that the line end was not lost.
  EXPECT_EQ(client.Reply(), "226 Closing data connection.");
}

// The single 500 answers the 20000 characters. The text after them belongs to the same line and is
// dropped up to its CR LF; were it parsed as a command, another 500 would come before the reply to
// NOOP.
TEST_F(Connections, OverlongUnterminatedTextIsRefusedOnceAndDroppedToTheNextLineEnd) {
  server_.InformConns = false;
  Peer& client = Connect();
  ASSERT_EQ(client.Reply(), kGreeting);
  client.Send(std::string(20000, 'A'));
  EXPECT_EQ(client.Reply(), k500);
  client.Send("still the same line\r\nNOOP\r\n");
  EXPECT_EQ(client.Reply(), "200 Command okay.");
}

// A lone LF does not end a command, so everything up to CR LF is one line, and its first word is
// "NOOP", the LF and the date, which no command matches. In the event the LF is shown as "?";
// written raw, it would start a line of its own.
TEST_F(Connections, LoneLineFeedForgesNoLogLineAndNoEventLine) {
  Peer& client = ConnectGreeted();
  client.Send("NOOP\n01/01/2000 00:00:00 [9] -::- FORGED x\r\n");
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 LastCmd NOOP?01/01/2000 00:00:00 [9] -::- FORGED x");
  EXPECT_EQ(client.Reply(), k500);
  EXPECT_EQ(Command(client, "NOOP"), "200 Command okay.");
  EXPECT_EQ(LogText().find("\n01/01/2000"), std::string::npos);
}

TEST_F(Connections, PassAfterLeadingBlanksIsNeitherLoggedNorReported) {
  Peer& client = ConnectGreeted();
  client.Send("   pAsS secret\r\n");
  // Two blanks: one after LastCmd and one between the empty word and the hidden argument.
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 LastCmd  ");
  EXPECT_EQ(client.Reply(), k500);
  // The session must not keep the password either, as its LastArgument can be read from other
  // threads.
  WithSession(1, [](runtime::Session& s) { EXPECT_EQ(s.LastArgument, ""); });
  EXPECT_EQ(LogText().find("secret"), std::string::npos);
}

// One reason to turn a connection away, with the reply that the client gets in place of the
// greeting.
struct Refusal {
  const char* name;
  std::function<void(runtime::Server&)> setup;
  int earlier;  // connections made before the refused one
  std::string reply;
};

// Runs the refusal table on the same fixture, with fresh options and masks for each row.
class Admission : public Connections, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Admission, RefusedWith421AndEnded) {
  const Refusal& refusal = GetParam();
  refusal.setup(server_);
  // These connections are admitted and their New and IPAddress lines are read, so the next event
  // can only come from the refused one. Connections are numbered from 1 and a refused one uses up
  // a number too: after two earlier connections it is number 3.
  for (int i = 0; i < refusal.earlier; ++i) ConnectGreeted();
  Peer& client = Connect();
  EXPECT_EQ(client.Reply(), refusal.reply);
  EXPECT_TRUE(client.Ended());
  // No New for a refused connection, but its Del.
  EXPECT_EQ(admin.Line(), "INFO CONNS " + std::to_string(refusal.earlier + 1) + " Del");
  // A refused connection is logged as ended just like one that was served.
  std::string ended = LogTail(1, refusal.earlier + 1, "Client disconnected.");
  EXPECT_NE(LogText().find(ended), std::string::npos);
}

// MaxUsers counts admitted connections: with 2, the third is refused. An empty mask list admits
// nobody. The last row adds a refusing mask behind the entries that admit the loopback address
// elsewhere in these tests, so the later mask decides.
INSTANTIATE_TEST_SUITE_P(
    Refusals, Admission,
    ::testing::Values(
        Refusal{"TooManyConnections", [](runtime::Server& s) { s.Options.MaxUsers = 2; }, 2,
                "421 Connections limit exceeded.  Closing control connection."},
        Refusal{"Offline", [](runtime::Server& s) { s.Options.Offline = true; }, 0,
                "421 Service is going down.  Closing control connection."},
        Refusal{"EmptyMaskList", [](runtime::Server& s) { s.IPAccess.clear(); }, 0,
                "421 Access to this server is denied.  Closing control connection."},
        Refusal{"RefusingMask",
                [](runtime::Server& s) { s.IPAccess.push_back({"127.0.0.*", false}); }, 0,
                "421 Access to this server is denied.  Closing control connection."}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// 0 stands for no limit and must not be taken as a limit already reached.
TEST_F(Connections, NoConnectionLimitWithMaxUsersZero) {
  server_.Options.MaxUsers = 0;
  for (int i = 0; i < 7; ++i) ConnectGreeted();
  EXPECT_EQ(SessionCount(), 7u);
}

// The limit is applied at PASS, so USER is still answered with 331. The refused PASS has used up
// the pending name, which is why the second client sends USER again after the first has left.
TEST_F(Connections, OneConnectionPerUserUntilTheFirstQuits) {
  AddUser("bob", "secret");
  Peer& first = ConnectGreeted();
  LogIn(first, "bob", "secret");
  Peer& second = ConnectGreeted();
  EXPECT_EQ(Command(second, "USER bob"), k331);
  EXPECT_EQ(Command(second, "PASS secret"), "530 Maximum connections for user exceeded.");
  EXPECT_EQ(Command(first, "QUIT"), "221 Service closing control connection.");
  EXPECT_TRUE(first.Ended());
  admin.Line();  // Login
  admin.Line();  // WorkingDir
  // Waiting for Del makes sure that the first connection has given its user back before the second
  // tries again.
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 Del");
  EXPECT_EQ(SessionCount(), 1u);
  EXPECT_EQ(Command(second, "USER bob"), k331);
  EXPECT_EQ(Command(second, "PASS secret"), k230);
}

TEST_F(Connections, PerAddressLimitCountsOnlyTheSameClientAddress) {
  model::UserNode& bob = AddUser("bob", "secret");
  bob.MaxUsers = 0;
  bob.MaxUsersPerIP = 2;
  for (int i = 0; i < 2; ++i) LogIn(ConnectGreeted(), "bob", "secret");
  Peer& third = ConnectGreeted();
  EXPECT_EQ(Command(third, "USER bob"), k331);
  EXPECT_EQ(Command(third, "PASS secret"), "530 Maximum connections for user exceeded.");
  LogIn(ConnectGreeted("127.0.0.2"), "bob", "secret");
  EXPECT_EQ(RefCountOf(bob), 3);
}

// Nobody is logged in, so the server's own limits apply, and one minute is enough to reach them.
TEST_F(Connections, SessionTimeLimitEndsAConnectionThatDoesNotLogIn) {
  Peer& client = ConnectGreeted();
  PassMinutes(1, 1);
  EXPECT_EQ(client.Reply(), kTimeLimit);
  EXPECT_TRUE(client.Ended());
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 Del");
}

TEST_F(Connections, IdleTimeLimitEndsASilentLogin) {
  AddUser("bob", "secret");  // idle limit 1 minute, session limit 10
  Peer& client = ConnectGreeted();
  LogIn(client, "bob", "secret");
  // One minute reaches the idle limit and is far from the session limit of 10, so only the idle
  // limit can have ended the connection.
  PassMinutes(1, 1);
  EXPECT_EQ(client.Reply(), kTimeLimit);
  EXPECT_TRUE(client.Ended());
}

TEST_F(Connections, UsersOwnLimitsReplaceTheServersAtLogin) {
  model::UserNode& bob = AddUser("bob", "secret");
  // Both limits are set before the login, which is when they replace the server's. With 0 for
  // both, even 600 minutes pass without a 421.
  bob.IdleTimeOut = 0;
  bob.SessionTimeOut = 0;
  Peer& client = ConnectGreeted();
  LogIn(client, "bob", "secret");
  PassMinutes(1, 600);
  EXPECT_EQ(Command(client, "NOOP"), "200 Command okay.");
}

TEST_F(Connections, UsersSessionLimitEndsEvenABusyConnection) {
  model::UserNode& bob = AddUser("bob", "secret");
  // With the idle limit off, only the session limit of 2 minutes is left. The NOOP after one
  // minute is served and does not put the limit off.
  bob.IdleTimeOut = 0;
  bob.SessionTimeOut = 2;
  Peer& client = ConnectGreeted();
  LogIn(client, "bob", "secret");
  PassMinutes(1, 1);
  EXPECT_EQ(Command(client, "NOOP"), "200 Command okay.");
  PassMinutes(1, 2);
  EXPECT_EQ(client.Reply(), kTimeLimit);
}

TEST_F(Connections, ClientThatLeavesGivesItsUserBack) {
  model::UserNode& bob = AddUser("bob", "secret");
  Peer& loggedIn = ConnectGreeted();
  LogIn(loggedIn, "bob", "secret");
  Peer& named = ConnectGreeted();
  EXPECT_EQ(Command(named, "USER bob"), k331);
  // USER alone already counts as a use of the user: one for the logged-in connection and one for
  // the connection that has only sent a name.
  EXPECT_EQ(RefCountOf(bob), 2);
  loggedIn.socket.Close();
  // A connection that just goes away sends Del alone, without the emptied Login and WorkingDir
  // lines that QUIT causes. Reading Del first also keeps the count from being checked too early.
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 Del");
  named.socket.Close();
  EXPECT_EQ(admin.Line(), "INFO CONNS 2 Del");
  EXPECT_EQ(RefCountOf(bob), 0);
  EXPECT_EQ(SessionCount(), 0u);
}

// The work of one command that throws ends that connection alone, with its usual end steps.
TEST_F(Connections, ACommandThatThrowsEndsOnlyItsOwnConnection) {
  model::UserNode& bob = AddUnlimitedUser("bob", "secret");
  Peer& failing = ConnectGreeted();
  LogIn(failing, "bob", "secret");
  Peer& other = ConnectGreeted();
  LogIn(other, "bob", "secret");
  // The request names no connection, so the other client must stay silent until the failing one
  // has its reply; otherwise its command could be the one to throw.
  ftp::FailNextCommandForTests();
  failing.Send("NOOP\r\n");
  EXPECT_EQ(failing.Reply(), "421 Closing control connection.");
  EXPECT_TRUE(failing.Ended());
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 LastCmd NOOP ");
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 Del");
  // Down from 2: the failing connection has given its user back and the other still holds its own.
  EXPECT_EQ(RefCountOf(bob), 1);
  EXPECT_EQ(SessionCount(), 1u);
  EXPECT_EQ(Command(other, "NOOP"), "200 Command okay.");
}

TEST_F(Connections, DisconnectEndsEveryConnectionWithItsTextAndGivesTheUsersBack) {
  model::UserNode& bob = AddUnlimitedUser("bob", "secret");
  Peer& first = ConnectGreeted();
  LogIn(first, "bob", "secret");
  Peer& second = ConnectGreeted();
  // The text ends in a blank and the reply adds another before "Closing", hence the two blanks
  // expected below. The second client never logged in and must get the same text.
  StopAll("Server is going down now. ");
  for (Peer* client : {&first, &second}) {
    EXPECT_EQ(client->Reply(), "421 Server is going down now.  Closing control connection.");
    EXPECT_TRUE(client->Ended());
  }
  EXPECT_EQ(admin.Line(), "INFO CONNS 1 Del");
  EXPECT_EQ(admin.Line(), "INFO CONNS 2 Del");
  EXPECT_EQ(RefCountOf(bob), 0);
  // The connection did not end by itself.
  EXPECT_EQ(LogText().find("Client disconnected."), std::string::npos);
}

// Puts the connection thread into a send that cannot finish, because the client's buffer is full,
// and then demands that a disconnect still ends it.
TEST_F(Connections, DisconnectEndsAConnectionThatReadsNothing) {
  server_.InformConns = false;
  Peer& client = Connect();
  int small = 4096;
  setsockopt(client.socket.WaitHandle(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  int served = -1;
  // The test needs the server's end of the socket, both to shrink its send buffer and to watch its
  // queue.
  WithSession(1, [&](runtime::Session& s) { served = s.ControlSocket.WaitHandle(); });
  setsockopt(served, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  // Far more replies than the buffers hold; the client reads none of them.
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "HELP\r\n";
  client.Send(many);
  // Until the unsent replies stop growing: the thread is then held in a send.
  int queued = 0;
  // SIOCOUTQ gives the bytes still in the send queue. Ten equal samples in a row, 20 ms apart and
  // of at least 1000 bytes, count as blocked; a change starts the count again. The loop gives up
  // after 500 samples, about 10 seconds.
  for (int i = 0, still = 0; i < 500 && still < 10; ++i) {
    platform::SleepMs(20);
    int now = 0;
    ioctl(served, SIOCOUTQ, &now);
    still = now >= 1000 && now == queued ? still + 1 : 0;
    queued = now;
  }
  // Without this check a connection that was never blocked would let the test pass without testing
  // anything.
  ASSERT_GE(queued, 1000);
  StopAll("You have been disconnected by Server's Administrator.");
  EXPECT_EQ(SessionCount(), 0u);
  // Help replies may still be waiting ahead of the end, so the client only reads until the
  // connection ends and compares no text.
  EXPECT_TRUE(client.DrainedToEnd());
}

TEST_F(Connections, UserWhileTheServerStopsAfterLogoffEndsTheConnection) {
  AddUser("bob", "secret");
  Peer& client = ConnectGreeted();
  {
    // The block releases the lock before the command is sent. Held any longer, it would stop a
    // connection thread that needs the model from answering.
    std::lock_guard<std::recursive_mutex> model(server_.ModelLock);
    server_.Options.Offline = true;
    server_.Options.StopAfterLogoff = true;
  }
  // USER has two blanks after "down." here, while the transfer commands send the same sentence
  // with one.
  EXPECT_EQ(Command(client, "USER bob"), "421 Service is going down.  Closing control connection.");
  EXPECT_TRUE(client.Ended());
}

TEST_F(Connections, LogoutWakesTheServerThread) {
  AddUser("bob", "secret");
  Peer& client = ConnectGreeted();
  LogIn(client, "bob", "secret");
  // The login may have signaled already, so the event is cleared first. The reply is read before
  // the check, which therefore also demands that the logout signals before it answers.
  server_.ServerWake.Reset();
  EXPECT_EQ(Command(client, "REIN"), kGreeting);
  EXPECT_TRUE(server_.ServerWake.IsSignaled());
}

}  // namespace
