#include "ftp/replies.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// `text` is what the caller passes and `line` the whole expected result. Some codes fall back on a
// default when the text is empty: 200 gives "Command okay." then. For 421 the text goes before the
// fixed wording, for 550 after it. The spaces of the text are kept, so "Time limit exceeded. "
// leaves two before "Closing". A code without a wording, such as 299, gives the number and a
// space.
struct ReplyCase {
  std::uint16_t code;
  std::string text;
  std::string line;
};

// Every code of the table, with the caller's text where it matters and where it is ignored.
const ReplyCase kCases[] = {
    {150, "x", "150 File status okay; about to open data connection."},
    {200, "", "200 Command okay."},
    {200, "Type set to Image.", "200 Type set to Image."},
    {202, "x", "202 Command not implemented, superfluous at this site."},
    {211, "-ClientIP: a\r\n211 End of status.", "211-ClientIP: a\r\n211 End of status."},
    {211, "", "211 System status."},
    {212, "x", "212 Directory status."},
    {213, "1234", "213 1234"},
    {214, "HELP -> show help.", "214 HELP -> show help."},
    {215, "UNIX Type: L8", "215 UNIX Type: L8"},
    {220, "ignored", "220 Server Local Server ready for new user."},
    {221, "x", "221 Service closing control connection."},
    {226, "x", "226 Closing data connection."},
    {227, "127,0,0,1,4,1", "227 Entering Passive Mode (127,0,0,1,4,1)."},
    {229, "40001", "229 Entering Extended Passive Mode (|||40001|)"},
    {230, "x", "230 User logged in, proceed."},
    {250, "", "250 Requested file action okay, completed."},
    {250, "Directory has been successfully removed.",
     "250 Directory has been successfully removed."},
    {257, "\"/pub\" is current directory.", "257 \"/pub\" is current directory."},
    {331, "x", "331 User name okay, need password."},
    {350, "x", "350 Requested file action pending further information."},
    {421, "", "421 Closing control connection."},
    {421, "Time limit exceeded. ", "421 Time limit exceeded.  Closing control connection."},
    {421, "Service is going down.", "421 Service is going down. Closing control connection."},
    {425, "", "425 Can't open data connection."},
    {425, "Data connection in use.", "425 Can't open data connection. Data connection in use."},
    {426, "x", "426 Connection closed; transfer aborted."},
    {450, "Directory is busy.", "450 Requested file action not taken. Directory is busy."},
    {451, "x", "451 Requested action aborted: local error in processing."},
    {452, "x", "452 Requested action not taken."},
    {500, "x", "500 Syntax error, command unrecognized."},
    {501, "x", "501 Syntax error in parameters or arguments."},
    {502, "", "502 Command not implemented."},
    {502, "Not now.", "502 Not now."},
    {503, " Send USER command first.", "503 Bad sequence of commands.  Send USER command first."},
    {504, "x", "504 Command not implemented for that parameter."},
    {530, "", "530 Not logged in."},
    {530, "No Anonymous connections allowed on this server.",
     "530 No Anonymous connections allowed on this server."},
    {550, "", "550 Requested action not taken."},
    {550, "No such directory.", "550 Requested action not taken. No such directory."},
    {552, "x", "552 Requested file action aborted. Exceeded storage allocation."},
    {553, "File already exists.", "553 Requested action not taken. File already exists."},
    {522, "x", "522 Network protocol not supported, use (1)"},
    {299, "x", "299 "},
};

// Several rows share a code, so the failure message names the text as well.
TEST(ReplyLine, EveryCodeFormsItsTextPart) {
  for (const ReplyCase& c : kCases) {
    EXPECT_EQ(ftp::ReplyLine(c.code, c.text, "Local Server"), c.line) << c.code << " " << c.text;
  }
}

// A client shows the reason of a refusal to its user; a code alone tells nothing.
TEST(ReplyLine, NoCodeAnswersWithoutAReason) {
  const std::uint16_t codes[] = {150, 200, 202, 211, 212, 213, 214, 215, 220, 221, 226,
                                 227, 229, 230, 250, 257, 331, 350, 421, 425, 426, 450,
                                 451, 452, 500, 501, 502, 503, 504, 522, 530, 550, 552, 553};
  for (std::uint16_t code : codes) {
    std::string line = ftp::ReplyLine(code, "", "Local Server");
    ASSERT_GT(line.size(), 5u) << line;
    EXPECT_NE(line.back(), ' ') << "[" << line << "]";
  }
}

// The name replaces the one the table uses, which shows that it comes from the argument and is not
// part of the wording.
TEST(ReplyLine, GreetingNamesTheServer) {
  EXPECT_EQ(ftp::ReplyLine(220, "", "Vortan Test"), "220 Server Vortan Test ready for new user.");
}

// A leading '-' takes the place of the space after the code, which in FTP marks a reply that goes
// on over further lines. With " -a" the first character is a space, so the usual separator is
// still added and two spaces follow 214.
TEST(ReplyLine, HyphenAfterTheCodeOnlyForTextsThatBeginWithOne) {
  EXPECT_EQ(ftp::ReplyLine(214, "-a", ""), "214-a");
  EXPECT_EQ(ftp::ReplyLine(214, " -a", ""), "214  -a");
  // A fixed wording never begins with '-', whatever the caller passed.
  EXPECT_EQ(ftp::ReplyLine(500, "-a", ""), "500 Syntax error, command unrecognized.");
}

}  // namespace
