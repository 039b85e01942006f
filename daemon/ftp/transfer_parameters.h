#pragma once
// The readers behind PORT and REST (the handlers themselves are Session members).

#include <cstdint>
#include <string>

namespace ftp {

// PORT's six comma-separated fields (empty ones skipped, text after the sixth ignored): the
// dotted address and the port. False for fewer than six fields, a field longer than three
// characters, a field whose value is 0 without being exactly "0", or a value above 255.
bool ParsePortArgument(const std::string& argument, std::string& address, std::uint16_t& port);

// The leading signed decimal value as 64 bits: blanks skipped, an optional sign, the digits up
// to the first other character; 0 without digits, saturated beyond the 64-bit range.
std::int64_t LeadingDecimal64(const std::string& text);

}  // namespace ftp
