#pragma once
// The texts of SYST, STAT and HELP, as handed to Session::Reply (for 211 the whole multi-line
// text from the hyphen of its first line).

#include <string>

namespace ftp {

// STAT's six lines; `clientAddress` empty before login ("Not logged in").
std::string StatusText(const std::string& clientAddress, char type, char mode, char structure,
                       const std::string& previousCommand);

// HELP without an argument: the command list.
std::string HelpListText();

// HELP with an argument: the command's help text, compared in upper case, or the
// unrecognized-command text.
std::string HelpTopicText(const std::string& argument);

}  // namespace ftp
