/*
 * Decides what one received command line does. SplitCommandLine cuts the line, the caller
 * upper-cases the word, and Dispatch looks it up in kCommands, tests that entry's gates in order
 * and then runs its handler or sends its fixed reply. The first gate that refuses also answers, so
 * one refusal goes out and the handler never starts. The tables are constant; gates and handlers
 * work on the Session, and the gates read server options under ModelLock.
 */
#include "ftp/commands.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <new>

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
  // Has to stay 0: gate slots an entry leaves out are zero-initialized, and PassesGates stops at
  // the first End.
  End = 0,            // no further gate
  NotStopping,        // 421 while Offline and StopAfterTransfers: ends the connection as QUIT
  LoggedIn,           // 530
  ArgumentGiven,      // 501 for an empty argument
  NoArgument,         // 501 for any argument
  // An empty argument passes this gate and the next, so a bare MODE from a logged-in client
  // reaches CmdMODE.
  ArgumentBelow2,     // 501 for 2 or more characters
  ArgumentBelow4,     // 501 for 4 or more characters
  AwaitingPass,       // 503 unless USER asked for the password
  PasvAllowed,        // 550 unless AllowPasv
  RenamePending,      // 503 unless RNFR came first
  ListDataGiven,      // 425 unless PORT or PASV came since the last listing or transfer
  DataGiven,          // the same, in the wording of the transfers
  NoTransferRunning,  // 425 while a transfer thread runs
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
};

using Handler = void (*)(Session&, const std::string& argument);

// STOR, RETR and APPE fill all five slots and so carry no End; a command with a sixth gate needs
// this raised.
constexpr std::size_t kMaxGates = 5;

struct CommandEntry {
  const char* Word;
  // The order picks the reply when several gates would refuse: after login, RNTO with neither an
  // argument nor a preceding RNFR answers 501, not 503, as ArgumentGiven stands before
  // RenamePending.
  Gate Gates[kMaxGates];  // in the order they are tested; the rest End
  Handler Run;            // null: reply FixedCode (502 while the handler is not built yet)
  std::uint16_t FixedCode;
  bool TakesPrevious;  // the handler gets the previous command word instead of the argument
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
    {"USER", {ArgumentGiven}, CmdUSER, 0, false},
    {"PASS", {AwaitingPass}, CmdPASS, 0, false},
    {"REIN", {}, RunRein, 0, false},
    {"QUIT", {}, RunQuit, 0, false},
    {"PORT", {LoggedIn}, CmdPORT, 0, false},
    {"PASV", {LoggedIn, NoArgument, PasvAllowed}, CmdPASV, 0, false},
    {"MODE", {LoggedIn, ArgumentBelow2}, CmdMODE, 0, false},
    {"TYPE", {LoggedIn, ArgumentBelow4}, CmdTYPE, 0, false},
    {"STRU", {LoggedIn, ArgumentBelow2}, CmdSTRU, 0, false},
    {"CWD", {LoggedIn, ArgumentGiven}, CmdCWD, 0, false},
    {"CDUP", {NoArgument}, RunCdup, 0, false},
    {"LIST", {LoggedIn, ListDataGiven, NoTransferRunning}, RunList, 0, false},
    {"NLST", {LoggedIn, ListDataGiven, NoTransferRunning}, RunNlst, 0, false},
    {"RMD", {LoggedIn, ArgumentGiven}, CmdRMD, 0, false},
    {"MKD", {LoggedIn, ArgumentGiven}, CmdMKD, 0, false},
    {"PWD", {LoggedIn, NoArgument}, RunPwd, 0, false},
    {"REST", {LoggedIn, ArgumentGiven}, CmdREST, 0, false},
    {"STOR", {NotStopping, LoggedIn, ArgumentGiven, DataGiven, NoTransferRunning}, CmdSTOR, 0,
     false},
    {"RETR", {NotStopping, LoggedIn, ArgumentGiven, DataGiven, NoTransferRunning}, CmdRETR, 0,
     false},
    {"APPE", {NotStopping, LoggedIn, ArgumentGiven, DataGiven, NoTransferRunning}, CmdAPPE, 0,
     false},
    {"RNFR", {LoggedIn, ArgumentGiven}, CmdRNFR, 0, false},
    {"RNTO", {LoggedIn, ArgumentGiven, RenamePending}, CmdRNTO, 0, false},
    {"DELE", {LoggedIn, ArgumentGiven}, CmdDELE, 0, false},
    {"SIZE", {LoggedIn, ArgumentGiven}, CmdSIZE, 0, false},
    {"ABOR", {NoArgument}, CmdABOR, 0, false},
    {"SYST", {NoArgument}, CmdSYST, 0, false},
    {"STAT", {}, CmdSTAT, 0, true},
    {"HELP", {}, CmdHELP, 0, false},
    {"SITE", {}, nullptr, 500, false},
    {"ACCT", {}, nullptr, 202, false},
    {"SMNT", {}, nullptr, 202, false},
    {"ALLO", {}, nullptr, 202, false},
    {"STOU", {}, nullptr, 502, false},
    {"NOOP", {}, nullptr, 200, false},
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

// On false, parsed is left untouched. An empty line succeeds with an empty word, which matches no
// entry and gets 500 from Dispatch.
bool SplitCommandLine(const std::string& line, CommandLine& parsed) {
  std::size_t blank = line.find(' ');
  if (blank == std::string::npos) {
    // No word in the table is longer than four characters: NOOP passes, HELLO is refused here.
    // With a blank the length is not checked, so "HELLO x" fails only in the lookup.
    if (line.size() > 4) return false;
    parsed.Word = line;
    parsed.Argument.clear();
    return true;
  }
  parsed.Word = line.substr(0, blank);
  // For "STOR", two blanks and "a b", the first blank is at 4 and the search from 5 stops at 6,
  // giving "a b". For "QUIT" and one blank it finds nothing, and the argument is empty.
  std::size_t start = line.find_first_not_of(' ', blank + 1);
  parsed.Argument = start == std::string::npos ? "" : line.substr(start);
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
  // A line of one blank and "pass x" splits into an empty word and the argument "pass x", so the
  // first word is looked for there. Without this, a password sent after a stray blank would be
  // logged.
  return AsciiUpper(parsed.Argument.substr(0, parsed.Argument.find(' '))) == "PASS";
}

void FailNextCommandForTests() { failNextCommand = true; }

void Dispatch(Session& session, const std::string& word, const std::string& argument,
              const std::string& previousCommand) {
  // A plain load first: every command passes here, and the seam is armed only in tests.
  if (failNextCommand.load(std::memory_order_relaxed) && failNextCommand.exchange(false)) {
    // SessionThread catches this, answers 421 if the client is still connected and ends that one
    // connection.
    throw std::bad_alloc();
  }
  const CommandEntry* entry = FindCommand(word);
  if (entry == nullptr) {
    Reply(session, 500, "");
    return;
  }
  if (!PassesGates(session, *entry, argument)) return;
  if (entry->Run == nullptr) {
    Reply(session, entry->FixedCode, "");
    return;
  }
  // The caller has already stored the current word in LastCommand, so STAT gets the earlier one
  // through this parameter.
  entry->Run(session, entry->TakesPrevious ? previousCommand : argument);
}

}  // namespace ftp
