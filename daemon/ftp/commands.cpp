#include "ftp/commands.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

#include "ftp/directory_commands.h"
#include "ftp/file_commands.h"
#include "ftp/list_commands.h"
#include "ftp/login_commands.h"
#include "ftp/replies.h"
#include "ftp/status_commands.h"
#include "ftp/transfer_commands.h"
#include "ftp/transfer_parameters.h"
#include "runtime/server.h"

namespace ftp {

namespace {

using runtime::Session;

// One-shot flag: Dispatch clears it as it throws, so a single command fails and the next runs
// normally.
std::atomic<bool> failNextCommand{false};

// The checks a command's entry applies before it acts, each answering when it refuses.
enum class Gate : std::uint8_t {
  End = 0,            // no further gate
  NotStopping,        // 421 while Offline and StopAfterTransfers: ends the connection as QUIT
  LoggedIn,           // 530
  ArgumentGiven,      // 501 for an empty argument
  NoArgument,         // 501 for any argument
  ArgumentBelow2,     // 501 for 2 or more characters
  ArgumentBelow4,     // 501 for 4 or more characters
  AwaitingPass,       // 503 unless USER asked for the password
  PasvAllowed,        // 550 unless AllowPasv
  RenamePending,      // 503 unless RNFR came first
  ListDataGiven,      // 425 unless PORT or PASV came since the last listing or transfer
  DataGiven,          // the same, in the wording of the transfers
  NoTransferRunning,  // 425 while a transfer thread runs
  LoggedInForPath,    // 530 for an argument before login (STAT lists a path only after it)
  NotEpsvOnly,        // 503 after "EPSV ALL"
};

bool AllowsPasv(Session& s) {
  std::lock_guard<std::recursive_mutex> model(s.Server->ModelLock);
  return s.Server->Options.AllowPasv;
}

bool IsStopping(Session& s) {
  std::lock_guard<std::recursive_mutex> model(s.Server->ModelLock);
  return s.Server->Options.Offline && s.Server->Options.StopAfterTransfers;
}

// One refusal rule: Code and Text form the reply when Passes returns false. Passes is a plain
// function pointer, so the lambdas in the table cannot capture anything.
struct GateRule {
  Gate Which;
  bool (*Passes)(Session&, const std::string& argument);
  std::uint16_t Code;
  const char* Text;
};

constexpr GateRule kGateRules[] = {
    {Gate::NotStopping, [](Session& s, const std::string&) { return !IsStopping(s); }, 421,
     "Service is going down."},
    {Gate::LoggedIn, [](Session& s, const std::string&) { return s.LoggedIn; }, 530, ""},
    {Gate::ArgumentGiven, [](Session&, const std::string& a) { return !a.empty(); }, 501, ""},
    {Gate::NoArgument, [](Session&, const std::string& a) { return a.empty(); }, 501, ""},
    {Gate::ArgumentBelow2, [](Session&, const std::string& a) { return a.size() < 2; }, 501, ""},
    {Gate::ArgumentBelow4, [](Session&, const std::string& a) { return a.size() < 4; }, 501, ""},
    {Gate::AwaitingPass, [](Session& s, const std::string&) { return s.AwaitingPass; }, 503,
     " Send USER command first."},
    {Gate::PasvAllowed,
     [](Session& s, const std::string&) { return AllowsPasv(s); }, 550,
     " No permission to use passive mode. Send PORT command instead."},
    {Gate::RenamePending, [](Session& s, const std::string&) { return s.RenamePending; }, 503,
     "Send RNFR command first."},
    {Gate::ListDataGiven, [](Session& s, const std::string&) { return s.DataSpecified; }, 425,
     "Send PASV or PORT first."},
    {Gate::DataGiven, [](Session& s, const std::string&) { return s.DataSpecified; }, 425,
     "Send PASV or PORT command first."},
    {Gate::NoTransferRunning,
     [](Session& s, const std::string&) { return !s.TransferThreadRunning.load(); }, 425,
     "Data connection in use."},
    {Gate::LoggedInForPath,
     [](Session& s, const std::string& a) { return a.empty() || s.LoggedIn; }, 530, ""},
    {Gate::NotEpsvOnly, [](Session& s, const std::string&) { return !s.EpsvOnly; }, 503,
     "Only EPSV is accepted after EPSV ALL."},
};

using Handler = void (*)(Session&, const std::string& argument);
using StatusHandler = void (*)(Session&, const std::string& argument,
                               const std::string& previousCommand);

// STOR, RETR and APPE fill all five slots and so carry no End; a command with a sixth gate needs
// this raised.
constexpr std::size_t kMaxGates = 5;

// How HELP's list shows a command.
enum class Shown : std::uint8_t {
  Listed,
  NotCarried,  // listed with '*': the word is known, its work is not done here
  Unlisted,
};

struct CommandEntry {
  const char* Word;
  Gate Gates[kMaxGates];  // in the order they are tested; the rest End
  Handler Run;            // null: reply FixedCode (502 while the handler is not built yet)
  std::uint16_t FixedCode;
  const char* Help;  // HELP's text for the word; null: HELP does not know the word
  Shown InList = Shown::Listed;
  StatusHandler RunWithPrevious = nullptr;  // instead of Run: also gets the previous word
};

void RunRein(Session& s, const std::string&) { CmdREIN(s); }
void RunQuit(Session& s, const std::string&) { CmdQUIT(s); }
// CDUP has no LoggedIn gate of its own: the second Dispatch runs the gates of CWD, which answer
// 530 before login. CDUP with an argument is refused with 501 first, logged in or not.
void RunCdup(Session& s, const std::string&) { Dispatch(s, "CWD", "..", ""); }
void RunList(Session& s, const std::string& argument) { CmdLIST(s, argument, false); }
void RunNlst(Session& s, const std::string& argument) { CmdLIST(s, argument, true); }
void RunPwd(Session& s, const std::string&) { CmdPWD(s); }

using enum Gate;

// Searched in order; the first equal word decides. PORT's handler checks its six fields.
constexpr CommandEntry kCommands[] = {
    {"USER", {ArgumentGiven}, CmdUSER, 0, "USER login -> log in with specified login."},
    {"PASS", {AwaitingPass}, CmdPASS, 0, "PASS password -> log in with specified password."},
    {"REIN", {}, RunRein, 0, "REIN -> reinitiate control connection."},
    {"QUIT", {}, RunQuit, 0, "QUIT -> close connection."},
    {"PORT", {LoggedIn, NotEpsvOnly}, CmdPORT, 0,
     "PORT h1,h2,h3,h4,p1,p2 -> request for specified data port."},
    {"PASV", {LoggedIn, NoArgument, PasvAllowed, NotEpsvOnly}, CmdPASV, 0,
     "PASV -> request for passive mode."},
    {"EPSV", {LoggedIn, PasvAllowed}, CmdEPSV, 0,
     "EPSV -> request for extended passive mode (port only)."},
    {"EPRT", {}, nullptr, 502, nullptr, Shown::NotCarried},
    {"MODE", {LoggedIn, ArgumentBelow2}, CmdMODE, 0, "MODE md -> set md mode."},
    {"TYPE", {LoggedIn, ArgumentBelow4}, CmdTYPE, 0,
     "TYPE tp -> change type of sending/retrieving data to tp."},
    {"STRU", {LoggedIn, ArgumentBelow2}, CmdSTRU, 0,
     "STRU str -> change structure of sending/retrieving data to str."},
    {"CWD", {LoggedIn, ArgumentGiven}, CmdCWD, 0, "CWD path -> change working directory to path."},
    {"CDUP", {NoArgument}, RunCdup, 0, "CDUP -> equals to \"CWD ..\"."},
    {"LIST", {LoggedIn, ListDataGiven, NoTransferRunning}, RunList, 0,
     "LIST -> get listing of current directory."},
    {"NLST", {LoggedIn, ListDataGiven, NoTransferRunning}, RunNlst, 0,
     "NLST -> get listing of current directory (only names)."},
    {"RMD", {LoggedIn, ArgumentGiven}, CmdRMD, 0, "RMD path -> removes specified empty directory."},
    {"MKD", {LoggedIn, ArgumentGiven}, CmdMKD, 0, "MKD path -> make direcotory specified in path."},
    {"PWD", {LoggedIn, NoArgument}, RunPwd, 0, "PWD -> print working directory."},
    {"REST", {LoggedIn, ArgumentGiven}, CmdREST, 0,
     "REST number -> ommit number bytes while next file retrieving."},
    {"STOR", {NotStopping, LoggedIn, ArgumentGiven, DataGiven, NoTransferRunning}, CmdSTOR, 0,
     "STOR path -> store data as a path."},
    {"RETR", {NotStopping, LoggedIn, ArgumentGiven, DataGiven, NoTransferRunning}, CmdRETR, 0,
     "RETR path -> retrieve specified file."},
    {"APPE", {NotStopping, LoggedIn, ArgumentGiven, DataGiven, NoTransferRunning}, CmdAPPE, 0,
     "APPE path -> add some data to a file."},
    {"RNFR", {LoggedIn, ArgumentGiven}, CmdRNFR, 0, "RNFR path -> rename specified file/directory."},
    {"RNTO", {LoggedIn, ArgumentGiven, RenamePending}, CmdRNTO, 0,
     "RNTO path -> rename earlier specified file/directory to path."},
    {"DELE", {LoggedIn, ArgumentGiven}, CmdDELE, 0, "DELE path -> delete specified file."},
    {"SIZE", {LoggedIn, ArgumentGiven}, CmdSIZE, 0, nullptr, Shown::Unlisted},
    {"MDTM", {LoggedIn, ArgumentGiven}, CmdMDTM, 0,
     "MDTM path -> show last modification time of file (UTC)."},
    {"ABOR", {NoArgument}, CmdABOR, 0, "ABOR -> abort transfer in progress."},
    {"SYST", {NoArgument}, CmdSYST, 0, "SYST -> show server's system name."},
    {"STAT", {LoggedInForPath}, nullptr, 0,
     "STAT n-> show connection statistics.", Shown::Listed, CmdSTAT},
    {"HELP", {}, CmdHELP, 0, "HELP -> show help."},
    {"FEAT", {NoArgument}, CmdFEAT, 0, "FEAT -> list extensions of the server."},
    {"OPTS", {ArgumentGiven}, CmdOPTS, 0, "OPTS UTF8 ON -> names in UTF-8 (always on)."},
    {"SITE", {}, nullptr, 500, nullptr, Shown::NotCarried},
    {"ACCT", {}, nullptr, 202, nullptr, Shown::NotCarried},
    {"SMNT", {}, nullptr, 202, nullptr, Shown::NotCarried},
    {"ALLO", {}, nullptr, 202, nullptr, Shown::NotCarried},
    {"STOU", {}, nullptr, 502, nullptr, Shown::NotCarried},
    {"NOOP", {}, nullptr, 200, "NOOP -> no operation (keep control connection opened)."},
};

const CommandEntry* FindCommand(const std::string& word) {
  auto entry = std::find_if(std::begin(kCommands), std::end(kCommands),
                            [&](const CommandEntry& e) { return word == e.Word; });
  return entry == std::end(kCommands) ? nullptr : entry;
}

// Each gate but End needs its row in kGateRules, since the search result is dereferenced without a
// test for the end. PassesGates leaves its loop at End before it gets here.
const GateRule& RuleOf(Gate gate) {
  return *std::find_if(std::begin(kGateRules), std::end(kGateRules),
                       [gate](const GateRule& rule) { return rule.Which == gate; });
}

// True when every gate lets the command through; otherwise the refusing gate has answered.
bool PassesGates(Session& s, const CommandEntry& entry, const std::string& argument) {
  for (Gate gate : entry.Gates) {
    if (gate == Gate::End) break;
    const GateRule& rule = RuleOf(gate);
    if (rule.Passes(s, argument)) continue;
    Reply(s, rule.Code, rule.Text);
    if (gate == Gate::NotStopping) CloseLikeQuit(s);
    return false;
  }
  return true;
}

}  // namespace

bool SplitCommandLine(const std::string& line, CommandLine& parsed) {
  std::size_t blank = line.find(' ');
  if (blank == std::string::npos) {
    if (line.size() > 4) return false;
    parsed.Word = line;
    parsed.Argument.clear();
    return true;
  }
  parsed.Word = line.substr(0, blank);
  // Only the one blank after the word separates: a name may begin with blanks of its own.
  bool onlyBlanks = line.find_first_not_of(' ', blank + 1) == std::string::npos;
  parsed.Argument = onlyBlanks ? "" : line.substr(blank + 1);
  return true;
}

std::string AsciiUpper(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) {
    // A plain range test rather than toupper keeps the result independent of the locale and leaves
    // bytes above 127 alone.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool HidesArgument(const CommandLine& parsed) {
  if (AsciiUpper(parsed.Word) == "PASS") return true;
  if (!parsed.Word.empty()) return false;
  std::size_t start = parsed.Argument.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  std::size_t end = parsed.Argument.find(' ', start);
  return AsciiUpper(parsed.Argument.substr(start, end == std::string::npos ? end : end - start)) ==
         "PASS";
}

void FailNextCommandForTests() { failNextCommand = true; }

void Dispatch(Session& session, const std::string& word, const std::string& argument,
              const std::string& previousCommand) {
  // A plain load first: every command passes here, and the seam is armed only in tests.
  if (failNextCommand.load(std::memory_order_relaxed) && failNextCommand.exchange(false)) {
    throw std::bad_alloc();
  }
  const CommandEntry* entry = FindCommand(word);
  if (entry == nullptr) {
    Reply(session, 500, "");
    return;
  }
  if (!PassesGates(session, *entry, argument)) return;
  if (entry->RunWithPrevious != nullptr) {
    entry->RunWithPrevious(session, argument, previousCommand);
  } else if (entry->Run != nullptr) {
    entry->Run(session, argument);
  } else {
    Reply(session, entry->FixedCode, "");
  }
}

std::vector<CommandHelp> CommandHelps() {
  std::vector<CommandHelp> helps;
  for (const CommandEntry& entry : kCommands) {
    helps.push_back({entry.Word, entry.Help, entry.InList != Shown::Unlisted,
                     entry.InList != Shown::NotCarried});
  }
  return helps;
}

}  // namespace ftp
