#pragma once
// RNFR and RNTO (a rename in two steps), DELE, SIZE and MDTM.

#include <cstdint>
#include <string>

#include "runtime/session.h"

namespace ftp {

// Handlers; the command table has applied their gates before they run.
void CmdRNFR(runtime::Session& s, const std::string& argument);
void CmdRNTO(runtime::Session& s, const std::string& argument);
void CmdDELE(runtime::Session& s, const std::string& argument);
void CmdSIZE(runtime::Session& s, const std::string& argument);
// MDTM: the file's modification time in UTC, with SIZE's checks.
void CmdMDTM(runtime::Session& s, const std::string& argument);

// MDTM's answer: "YYYYMMDDHHMMSS" in UTC.
std::string ModificationTimeText(std::int64_t unixSeconds);

}  // namespace ftp
