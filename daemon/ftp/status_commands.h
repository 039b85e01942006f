#pragma once
// SYST, STAT and HELP, and their texts as handed to Reply (for 211 the whole multi-line text
// from the hyphen of its first line).

#include <string>

#include "runtime/session.h"

namespace ftp {

// STAT's six lines; `clientAddress` empty before login ("Not logged in").
std::string StatusText(const std::string& clientAddress, char type, char mode, char structure,
                       const std::string& previousCommand);

// HELP without an argument: the command list.
std::string HelpListText();

// HELP with an argument: the command's help text, compared in upper case, or the
// unrecognized-command text.
std::string HelpTopicText(const std::string& argument);

// Handlers; the command table has applied their gates before they run. STAT gets the previous
// command word instead of its argument.
void CmdSYST(runtime::Session& s, const std::string& argument);
void CmdSTAT(runtime::Session& s, const std::string& previousCommand);
void CmdHELP(runtime::Session& s, const std::string& argument);

}  // namespace ftp
