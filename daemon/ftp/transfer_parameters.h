#pragma once
// PORT, PASV, EPSV, MODE, TYPE, STRU and REST, and the readers behind PORT and REST.

#include <cstdint>
#include <string>

#include "runtime/session.h"

namespace ftp {

// PORT's six comma-separated fields (empty ones skipped, text after the sixth ignored): the
// dotted address and the port. False for fewer than six fields, a field longer than three
// characters, a field whose value is 0 without being exactly "0", or a value above 255.
bool ParsePortArgument(const std::string& argument, std::string& address, std::uint16_t& port);

// The leading signed decimal value as 64 bits: blanks skipped, an optional sign, the digits up
// to the first other character; 0 without digits, saturated beyond the 64-bit range.
std::int64_t LeadingDecimal64(const std::string& text);

// Handlers; the command table has applied their gates before they run.
void CmdPORT(runtime::Session& s, const std::string& argument);
void CmdPASV(runtime::Session& s, const std::string& argument);
// EPSV: PASV's listener, range and checks, answered with the port alone; "EPSV ALL" leaves the
// session to EPSV only, and a network protocol other than 1 (IPv4) gets 522.
void CmdEPSV(runtime::Session& s, const std::string& argument);
void CmdMODE(runtime::Session& s, const std::string& argument);
void CmdTYPE(runtime::Session& s, const std::string& argument);
void CmdSTRU(runtime::Session& s, const std::string& argument);
void CmdREST(runtime::Session& s, const std::string& argument);

}  // namespace ftp
