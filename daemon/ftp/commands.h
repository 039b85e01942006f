#pragma once
// Command lines and the command table. A line splits into a command word and an argument; the
// upper-cased word picks one entry of the table, whose gates (login, argument rule, sequence
// and data-connection checks) are tested in order before the entry acts.

#include <string>
#include <vector>

#include "runtime/session.h"

namespace ftp {

struct CommandLine {
  std::string Word;      // as received; the caller upper-cases it
  // Everything after the first blank, further blanks included (a name may begin with one);
  // empty when only blanks follow.
  std::string Argument;
};

// False for a line without a blank that is longer than 4 characters (answered 500 and
// otherwise ignored). Only the space character counts as a blank.
bool SplitCommandLine(const std::string& line, CommandLine& parsed);

// 'a' to 'z' become 'A' to 'Z'; every other byte stays.
std::string AsciiUpper(const std::string& text);

// True when the line's argument must be kept out of the log and of LastCmd: the word is PASS
// (in any case), or the line began with blanks and its first word is PASS.
bool HidesArgument(const CommandLine& parsed);

// Runs the command `word` (already upper case): its gates, then its handler or fixed reply.
// `previousCommand` is the word LastCommand held before this command (STAT reports it).
void Dispatch(runtime::Session& session, const std::string& word, const std::string& argument,
              const std::string& previousCommand);

// HELP's view of one row of the command table.
struct CommandHelp {
  const char* Word;
  const char* Text;  // null: HELP knows no text for the word
  bool Listed;       // in HELP's list of commands
  bool Carried;      // false: listed with '*', the word is known but its work is not done here
};

// Every row's, in the table's order.
std::vector<CommandHelp> CommandHelps();

// Test seam: the next command dispatched throws, as an allocation failure in its work would.
void FailNextCommandForTests();

}  // namespace ftp
