// SYST, STAT and HELP: what a client may learn about the server and its own connection, with
// or without a login. None of them changes any state.

#include "ftp/status_commands.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

#include "ftp/commands.h"
#include "ftp/list_commands.h"
#include "ftp/listing.h"
#include "ftp/replies.h"
#include "runtime/server.h"

namespace ftp {

namespace {

// HELP's list: ten words to a line, each but a line's last padded to six characters.
constexpr std::size_t kWordsPerLine = 10;
constexpr std::size_t kWordColumn = 6;

// The extensions FEAT names, each on a line of its own after one blank.
constexpr const char* kFeatures[] = {"MDTM", "SIZE", "REST STREAM", "EPSV", "UTF8"};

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
  std::vector<CommandHelp> helps = CommandHelps();
  std::erase_if(helps, [](const CommandHelp& h) { return !h.Listed; });
  std::sort(helps.begin(), helps.end(), [](const CommandHelp& a, const CommandHelp& b) {
    return std::string_view(a.Word) < std::string_view(b.Word);
  });
  std::string text = "-Below is the list of recognized commands (* means not imlpemented).";
  for (std::size_t i = 0; i < helps.size(); ++i) {
    std::string word = std::string(helps[i].Word) + (helps[i].Carried ? "" : "*");
    bool lineStart = i % kWordsPerLine == 0;
    bool lineEnd = i % kWordsPerLine == kWordsPerLine - 1 || i + 1 == helps.size();
    if (lineStart) text += "\r\n211-";
    text += word;
    if (!lineEnd) text.append(kWordColumn - std::min(kWordColumn - 1, word.size()), ' ');
  }
  return text + "\r\n211 For more information about specific command type \"HELP command\"";
}

std::string HelpTopicText(const std::string& argument) {
  std::string word = AsciiUpper(argument);
  for (const CommandHelp& help : CommandHelps()) {
    if (word == help.Word && help.Text != nullptr) return help.Text;
  }
  return kUnrecognized;
}

std::string FeatureText() {
  std::string text = "-Features:";
  for (const char* feature : kFeatures) text += std::string("\r\n ") + feature;
  return text + "\r\n211 End";
}

std::string StatusListingText(const std::string& path, const std::vector<std::string>& lines) {
  std::string text = "-Status of " + path + ":";
  for (const std::string& line : lines) text += "\r\n" + line;
  return text + "\r\n213 End of status.";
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

void CmdSTAT(runtime::Session& s, const std::string& argument,
             const std::string& previousCommand) {
  if (argument.empty()) {
    std::string address = s.LoggedIn ? s.ControlSocket.PeerAddress() : "";
    Reply(s, 211, StatusText(address, s.Type, s.Mode, s.Structure, previousCommand));
    return;
  }
  ListTarget target;
  if (!FindListTarget(s, argument, target)) return;
  std::vector<std::string> lines;
  if (!ListingLines(s, target.Real, target.IsDirectory, lines)) {
    Reply(s, 550, "Path not found or access is denied.");
    return;
  }
  // A line of its own inside the reply: a name with CR or LF must not end it early.
  for (std::string& line : lines) line = OneLine(line);
  Reply(s, 213, StatusListingText(OneLine(argument), lines));
}

void CmdFEAT(runtime::Session& s, const std::string&) { Reply(s, 211, FeatureText()); }

void CmdOPTS(runtime::Session& s, const std::string& argument) {
  // Names pass through as the bytes the client sends, so UTF-8 is always on.
  if (AsciiUpper(argument) == "UTF8 ON") {
    Reply(s, 200, "Always in UTF8 mode.");
    return;
  }
  Reply(s, 501, "");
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
