// PORT, PASV, MODE, TYPE, STRU and REST: they only record how the next transfer runs. The
// command table has applied their login and argument-length gates.

#include "ftp/transfer_parameters.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>

#include "ftp/commands.h"
#include "ftp/replies.h"
#include "model/decimal.h"
#include "model/helpers.h"
#include "runtime/server.h"

namespace ftp {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr int kPortFields = 6;
constexpr std::int64_t kLowestActivePort = 1024;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

struct PasvRange {
  std::string Address;
  std::uint16_t Low = 0;
  std::uint16_t High = 0;
};

// The port after the shared counter, back at Low past High, claimed by moving the counter
// onto it. Only the claim holds ModelLock, and only for that: the binds of concurrent PASV
// commands run side by side, each on a port of its own, and no login waits for them.
std::uint16_t ClaimPort(runtime::Server& server, const PasvRange& range) {
  Lock model(server.ModelLock);
  std::uint32_t port = std::uint32_t{server.Options.NextPasvPort} + 1;
  if (port > range.High || port < range.Low) port = range.Low;
  server.Options.NextPasvPort = static_cast<std::uint16_t>(port);
  return static_cast<std::uint16_t>(port);
}

// Tries each port of the range at most once, from the one after the counter; true with
// `port` on the first that listens.
bool ListenInRange(runtime::Server& server, runtime::ListenSocket& listener,
                   const PasvRange& range, std::uint16_t& port) {
  std::uint32_t ports = range.High >= range.Low ? std::uint32_t{range.High} - range.Low + 1 : 0;
  for (std::uint32_t tried = 0; tried < ports; ++tried) {
    std::uint16_t claimed = ClaimPort(server, range);
    if (listener.Listen(claimed, range.Address)) {
      port = claimed;
      return true;
    }
    listener.Close();
  }
  return false;
}

void ResetNextPort(runtime::Server& server, std::uint16_t low) {
  Lock model(server.ModelLock);
  server.Options.NextPasvPort = static_cast<std::uint16_t>(low - 1);
}

std::string CommaAddress(std::string address) {
  std::replace(address.begin(), address.end(), '.', ',');
  return address;
}

}  // namespace

bool ParsePortArgument(const std::string& argument, std::string& address, std::uint16_t& port) {
  std::int64_t values[kPortFields] = {};
  unsigned next = 0;
  std::size_t addressEnd = 0;
  for (int i = 0; i < kPortFields; ++i) {
    std::string field;
    next = model::SplitToken(argument, next, field, ',', false);
    if (field.empty() || field.size() > 3) return false;
    if (!model::PassesZeroRule(field)) return false;
    std::int64_t value = model::LeadingDecimal(field);
    if (value < 0 || value > 255) return false;
    values[i] = value;
    if (i == 3) addressEnd = next - 1;
  }
  address = argument.substr(0, std::min(addressEnd, argument.size()));
  std::replace(address.begin(), address.end(), ',', '.');
  port = static_cast<std::uint16_t>(values[4] * 256 + values[5]);
  return true;
}

std::int64_t LeadingDecimal64(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t magnitude = 0;
  constexpr std::uint64_t kLimit = std::numeric_limits<std::int64_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = std::min(kLimit, magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0'));
  }
  auto value = static_cast<std::int64_t>(magnitude);
  return negative ? -value : value;
}

void CmdPORT(runtime::Session& s, const std::string& argument) {
  std::string address;
  std::uint16_t port = 0;
  if (!ParsePortArgument(argument, address, port)) {
    Reply(s, 501, "");
    return;
  }
  std::string peer = s.ControlSocket.PeerAddress();
  // An unknown peer reads "255.255.255.255"; nothing may be sent there.
  if (address != peer || peer == "255.255.255.255" || port < kLowestActivePort) {
    Reply(s, 504, "");
    return;
  }
  {
    // A transfer thread starting meanwhile reads them.
    Lock sessions(s.Server->SessionsLock);
    s.PortAddress = address;
    s.PortNumber = port;
    s.PassiveMode = false;
  }
  s.DataSpecified = true;
  Reply(s, 200, "");
}

namespace {

// A passive listener from the shared range on `address`: PasvIP when `announced` and one is
// set, otherwise the address the client reached; false after the 425 reply. The session is
// then in passive mode with its data connection given.
bool OpenPassive(runtime::Session& s, bool announced, std::string& address, std::uint16_t& port) {
  PasvRange range;
  {
    Lock model(s.Server->ModelLock);
    const std::string& pasvIp = s.Server->Options.PasvIP;
    address = announced && !pasvIp.empty() ? pasvIp : s.ControlSocket.LocalAddress();
    range.Address = address;
    range.Low = s.Server->Options.LowPasvPort;
    range.High = s.Server->Options.HighPasvPort;
  }
  if (!ListenInRange(*s.Server, s.PassiveSocket, range, port)) {
    ResetNextPort(*s.Server, range.Low);
    Reply(s, 425, "No passive port could be opened.");
    return false;
  }
  {
    Lock sessions(s.Server->SessionsLock);
    s.PassiveMode = true;
  }
  s.DataSpecified = true;
  return true;
}

}  // namespace

void CmdPASV(runtime::Session& s, const std::string&) {
  std::string address;
  std::uint16_t port = 0;
  if (!OpenPassive(s, true, address, port)) return;
  Reply(s, 227, CommaAddress(address) + "," + model::IntToStr(port / 256) + "," +
                    model::IntToStr(port % 256));
}

void CmdEPSV(runtime::Session& s, const std::string& argument) {
  if (AsciiUpper(argument) == "ALL") {
    s.EpsvOnly = true;
    Reply(s, 200, "EPSV ALL accepted.");
    return;
  }
  // Protocol 1 is IPv4, the only one served.
  if (!argument.empty() && argument != "1") {
    Reply(s, 522, "");
    return;
  }
  // The reply names no address: the client connects to the one it reached the server on,
  // whatever PasvIP says, so the listener must be there.
  std::string address;
  std::uint16_t port = 0;
  if (!OpenPassive(s, false, address, port)) return;
  Reply(s, 229, model::IntToStr(port));
}

void CmdMODE(runtime::Session& s, const std::string& argument) {
  if (argument == "S" || argument == "s") {
    s.Mode = 'S';
    Reply(s, 200, "Mode set to Stream.");
    return;
  }
  Reply(s, 504, "");
}

void CmdSTRU(runtime::Session& s, const std::string& argument) {
  if (argument == "F" || argument == "f") {
    s.Structure = 'F';
    Reply(s, 200, "Structure set to File.");
    return;
  }
  Reply(s, 504, "");
}

void CmdTYPE(runtime::Session& s, const std::string& argument) {
  char first = argument.empty() ? '\0' : argument[0];
  if (first == 'A' || first == 'a') {
    if (argument.size() == 3 && argument[1] != ' ') {
      Reply(s, 501, "");
      return;
    }
    s.Type = 'A';
    Reply(s, 200, "Type set to Ascii - NonPrint.");
    return;
  }
  if (first == 'I' || first == 'i') {
    s.Type = 'I';
    Reply(s, 200, "Type set to Image.");
    return;
  }
  Reply(s, 504, "");
}

void CmdREST(runtime::Session& s, const std::string& argument) {
  if (argument == "0") {
    s.RestPending = 0;
    Reply(s, 350, "");
    return;
  }
  std::int64_t offset = LeadingDecimal64(argument);
  if (offset == 0) {
    Reply(s, 501, "");
    return;
  }
  s.RestPending = offset;
  Reply(s, 350, "");
}

}  // namespace ftp
