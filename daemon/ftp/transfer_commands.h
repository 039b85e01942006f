#pragma once
// RETR, STOR and APPE, which start the download or upload thread, and ABOR, which ends
// whatever runs.

#include <string>

#include "runtime/session.h"

namespace ftp {

// Handlers; the command table has applied their gates before they run.
void CmdRETR(runtime::Session& s, const std::string& argument);
void CmdSTOR(runtime::Session& s, const std::string& argument);
void CmdAPPE(runtime::Session& s, const std::string& argument);
void CmdABOR(runtime::Session& s, const std::string& argument);

}  // namespace ftp
