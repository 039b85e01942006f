#include "ftp/status_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "ftp/replies.h"

namespace {

TEST(StatusText, SixLinesAsTheyGoOnTheWire) {
  // An empty address shows as "Not logged in". An empty last command has no substitute, so its
  // line ends in the space after the colon.
  EXPECT_EQ(ftp::ReplyLine(211, ftp::StatusText("", 'A', 'S', 'F', ""), ""),
            "211-ClientIP: Not logged in\r\n"
            "211-Type: A\r\n"
            "211-Mode: S\r\n"
            "211-Structure: F\r\n"
            "211-Last command: \r\n"
            "211 End of status.");
  EXPECT_EQ(ftp::ReplyLine(211, ftp::StatusText("10.1.2.3", 'I', 'S', 'F', "TYPE"), ""),
            "211-ClientIP: 10.1.2.3\r\n"
            "211-Type: I\r\n"
            "211-Mode: S\r\n"
            "211-Structure: F\r\n"
            "211-Last command: TYPE\r\n"
            "211 End of status.");
}

TEST(HelpText, CommandListAsItGoesOnTheWire) {
  EXPECT_EQ(ftp::ReplyLine(211, ftp::HelpListText(), ""),
            "211-Below is the list of recognized commands (* means not imlpemented).\r\n"
            "211-ABOR  ACCT* ALLO* APPE  CDUP  CWD   DELE  EPRT* EPSV  FEAT\r\n"
            "211-HELP  LIST  MDTM  MKD   MODE  NLST  NOOP  OPTS  PASS  PASV\r\n"
            "211-PORT  PWD   QUIT  REIN  REST  RETR  RMD   RNFR  RNTO  SITE*\r\n"
            "211-SMNT* STAT  STOR  STOU* STRU  SYST  TYPE  USER\r\n"
            "211 For more information about specific command type \"HELP command\"");
}

TEST(FeatureText, ExtensionsOneToALineAfterABlank) {
  EXPECT_EQ(ftp::ReplyLine(211, ftp::FeatureText(), ""),
            "211-Features:\r\n"
            " MDTM\r\n"
            " SIZE\r\n"
            " REST STREAM\r\n"
            " EPSV\r\n"
            " UTF8\r\n"
            "211 End");
}

TEST(StatusListingText, LinesBetweenTheStatusOfThePathAndItsEnd) {
  EXPECT_EQ(ftp::ReplyLine(213, ftp::StatusListingText("/pub", {"-a 1", "d b"}), ""),
            "213-Status of /pub:\r\n-a 1\r\nd b\r\n213 End of status.");
  EXPECT_EQ(ftp::ReplyLine(213, ftp::StatusListingText("empty", {}), ""),
            "213-Status of empty:\r\n213 End of status.");
}

TEST(HelpText, TopicsByCommandWord) {
  const std::string unknown =
      "Unrecognized command in HELP parameter. Type HELP for list of commands.";
  const struct {
    const char* argument;
    std::string text;
  } cases[] = {
      {"ABOR", "ABOR -> abort transfer in progress."},
      {"appe", "APPE path -> add some data to a file."},
      {"CdUp", "CDUP -> equals to \"CWD ..\"."},
      {"CWD", "CWD path -> change working directory to path."},
      {"DELE", "DELE path -> delete specified file."},
      {"HELP", "HELP -> show help."},
      {"LIST", "LIST -> get listing of current directory."},
      {"MKD", "MKD path -> make direcotory specified in path."},
      {"MODE", "MODE md -> set md mode."},
      {"NLST", "NLST -> get listing of current directory (only names)."},
      {"NOOP", "NOOP -> no operation (keep control connection opened)."},
      {"PASS", "PASS password -> log in with specified password."},
      {"PASV", "PASV -> request for passive mode."},
      {"PORT", "PORT h1,h2,h3,h4,p1,p2 -> request for specified data port."},
      {"PWD", "PWD -> print working directory."},
      {"QUIT", "QUIT -> close connection."},
      {"REIN", "REIN -> reinitiate control connection."},
      {"REST", "REST number -> ommit number bytes while next file retrieving."},
      {"RETR", "RETR path -> retrieve specified file."},
      {"RMD", "RMD path -> removes specified empty directory."},
      {"RNFR", "RNFR path -> rename specified file/directory."},
      {"RNTO", "RNTO path -> rename earlier specified file/directory to path."},
      {"STAT", "STAT n-> show connection statistics."},
      {"STOR", "STOR path -> store data as a path."},
      {"STRU", "STRU str -> change structure of sending/retrieving data to str."},
      {"SYST", "SYST -> show server's system name."},
      {"TYPE", "TYPE tp -> change type of sending/retrieving data to tp."},
      {"USER", "USER login -> log in with specified login."},
      {"mdtm", "MDTM path -> show last modification time of file (UTC)."},
      {"FEAT", "FEAT -> list extensions of the server."},
      {"OPTS", "OPTS UTF8 ON -> names in UTF-8 (always on)."},
      {"EPSV", "EPSV -> request for extended passive mode (port only)."},
      {"EPRT", unknown},
      {"SIZE", unknown},
      {"ACCT", unknown},
      {"ALLO", unknown},
      {"SITE", unknown},
      {"SMNT", unknown},
      {"STOU", unknown},
      {"CWD x", unknown},
      {"ABOR ", unknown},
      {"XPWD", unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(ftp::HelpTopicText(c.argument), c.text) << c.argument;
}

}  // namespace
