#pragma once
// The general options of the one FTP server, its run-state switches, the passive-port
// counter and the version text. A plain record: its users read and write the fields in place,
// always under the Server's ModelLock (the log needs only its own lock). It validates nothing;
// the writers check ranges and syntax.

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/server_log.h"

namespace runtime {

inline constexpr std::int32_t DataLocationIniFile = 0;
inline constexpr std::int32_t DataLocationRegistry = 1;

struct ServerOptions {
  // Creates the log under `mainFolder` (no trailing '\'); every other field takes its default.
  explicit ServerOptions(const std::string& mainFolder);
  ServerOptions(const ServerOptions&) = delete;
  ServerOptions& operator=(const ServerOptions&) = delete;

  // Owned for the record's whole life; never replaced.
  const std::unique_ptr<ServerLog> Log;

  // Stored in the data file's section "General" only: where every other setting lives.
  std::int32_t DataLocation = DataLocationIniFile;
  bool AutoStart = true;

  // Run state: never stored, cleared by the server stop.
  bool Active = false;
  bool Offline = false;
  bool StopNow = false;
  bool StopAfterLogoff = false;
  bool StopAfterTransfers = false;

  bool AllowPasv = false;
  bool AllowAnonymous = false;
  // Kept only for the administration protocol; hashing of passwords does not depend on it.
  bool ProtectPasswords = true;

  // Limits: 0 = unlimited. Speeds in KB/s of 1024 bytes, the time-out in minutes.
  std::int32_t MaxUsers = 5;
  std::int32_t MaxUpSpeed = 20;
  std::int32_t MaxDownSpeed = 20;
  std::int32_t SessionTimeOut = 1;  // before login

  std::uint16_t Port = 21;
  std::uint16_t HighPasvPort = 65535;
  std::uint16_t LowPasvPort = 1024;
  // The passive port tried last; LowPasvPort - 1 whenever LowPasvPort has just been set.
  std::uint16_t NextPasvPort = 1023;

  std::string PasvIP;  // empty: the control connection's local address
  std::string ServerName = "Local Server";
  std::string ListingMask = "rw-rw-rw-";
  std::string IP = "127.0.0.1";  // empty: every local address
  std::string SystReply = "UNIX Type: L8";

  const std::string Version = "1.0.1.51";
};

}  // namespace runtime
