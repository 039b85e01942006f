#pragma once
// SYST, STAT, HELP, FEAT and OPTS, and their texts as handed to Reply (for 211 the whole multi-line text
// from the hyphen of its first line).

#include <string>
#include <vector>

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

// FEAT's text: the extensions, one to a line after a blank, then "211 End".
std::string FeatureText();

// STAT with a path: the listing's lines between "213-Status of <path>:" and
// "213 End of status.".
std::string StatusListingText(const std::string& path, const std::vector<std::string>& lines);

// Handlers; the command table has applied their gates before they run. STAT gets the previous
// command word beside its argument: without one it tells the connection's state, with one it
// lists that path as LIST would, over the control connection.
void CmdSYST(runtime::Session& s, const std::string& argument);
void CmdSTAT(runtime::Session& s, const std::string& argument,
             const std::string& previousCommand);
void CmdHELP(runtime::Session& s, const std::string& argument);
void CmdFEAT(runtime::Session& s, const std::string& argument);
// OPTS UTF8 ON is agreed to; every other option is refused with 501.
void CmdOPTS(runtime::Session& s, const std::string& argument);

}  // namespace ftp
