#pragma once
// RNFR and RNTO (a rename in two steps), DELE and SIZE.

#include <string>

#include "runtime/session.h"

namespace ftp {

// Handlers; the command table has applied their gates before they run.
void CmdRNFR(runtime::Session& s, const std::string& argument);
void CmdRNTO(runtime::Session& s, const std::string& argument);
void CmdDELE(runtime::Session& s, const std::string& argument);
void CmdSIZE(runtime::Session& s, const std::string& argument);

}  // namespace ftp
