// SYST, STAT and HELP: what a client may learn about the server and its own connection, with
// or without a login. None of them changes any state.

#include "ftp/status_commands.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "ftp/commands.h"
#include "ftp/replies.h"
#include "runtime/server.h"

namespace ftp {

namespace {

// The three handlers gather values from the session or the options, turn them into text and pass
// it to Reply with code 211, 214 or 215, whose forms send the caller's text unchanged. A
// multi-line text starts with '-', which makes ReplyLine leave out its blank, so the first line
// goes out as "211-...". The lines after it carry their own "211-", and the last one "211 " to end
// the reply.
struct HelpEntry {
  const char* Word;
  const char* Text;
};

// The words must be upper case, because HelpTopicText raises the argument before comparing. The
// list in HelpListText is kept by hand, so a new command goes in both; its starred words have no
// entry here, and "HELP SITE" gets kUnrecognized.
constexpr HelpEntry kHelp[] = {
    {"ABOR", "ABOR -> abort transfer in progress."},
    {"APPE", "APPE path -> add some data to a file."},
    {"CDUP", "CDUP -> equals to \"CWD ..\"."},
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
};

constexpr const char* kUnrecognized =
    "Unrecognized command in HELP parameter. Type HELP for list of commands.";

}  // namespace

std::string StatusText(const std::string& clientAddress, char type, char mode, char structure,
                       const std::string& previousCommand) {
  // For 'A', 'S', 'F' before login the client reads "211-ClientIP: Not logged in", "211-Type: A",
  // "211-Mode: S", "211-Structure: F" and so on.
  return "-ClientIP: " + (clientAddress.empty() ? std::string("Not logged in") : clientAddress) +
         "\r\n211-Type: " + type + "\r\n211-Mode: " + mode + "\r\n211-Structure: " + structure +
         "\r\n211-Last command: " + previousCommand + "\r\n211 End of status.";
}

std::string HelpListText() {
  // The last line has no CR LF, since Reply appends it.
  return "-Below is the list of recognized commands (* means not imlpemented).\r\n"
         "211-ABOR  ACCT* ALLO* APPE  CDUP  CWD   DELE  HELP  LIST  MKD\r\n"
         "211-MODE  NLST  NOOP  PASS  PASV  PORT  PWD   QUIT  REIN  REST\r\n"
         "211-RETR  RMD   RNFR  RNTO  SITE* SMNT* STAT  STOR  STOU* STRU\r\n"
         "211-SYST  TYPE  USER\r\n"
         "211 For more information about specific command type \"HELP command\"";
}

std::string HelpTopicText(const std::string& argument) {
  // The whole argument has to match: "cwd" finds CWD, but "cwd x" finds nothing.
  std::string word = AsciiUpper(argument);
  auto entry = std::find_if(std::begin(kHelp), std::end(kHelp),
                            [&](const HelpEntry& e) { return word == e.Word; });
  return entry == std::end(kHelp) ? kUnrecognized : entry->Text;
}

void CmdSYST(runtime::Session& s, const std::string&) {
  std::string reply;
  {
    // The text is copied so that the lock is released before Reply, which may wait on a slow
    // client while other sessions need ModelLock.
    std::lock_guard<std::recursive_mutex> model(s.Server->ModelLock);
    reply = s.Server->Options.SystReply;
  }
  Reply(s, 215, reply);
}

void CmdSTAT(runtime::Session& s, const std::string& previousCommand) {
  // An empty address is how StatusText learns that nobody is logged in.
  std::string address = s.LoggedIn ? s.ControlSocket.PeerAddress() : "";
  Reply(s, 211, StatusText(address, s.Type, s.Mode, s.Structure, previousCommand));
}

void CmdHELP(runtime::Session& s, const std::string& argument) {
  if (argument.empty()) {
    // The list has 211 written into its lines, so the code here must stay the same.
    Reply(s, 211, HelpListText());
  } else {
    Reply(s, 214, HelpTopicText(argument));
  }
}

}  // namespace ftp
