#pragma once
// The daemon's top-level object: the administration port (127.0.0.1:44406), the one console
// connection through which every console is served in turn, the FTP Server and its server
// thread.
//
// Only local processes of root or of the daemon's own user are served: the port asks for no
// login and grants everything. A console that stops reading for kSendStallMs loses its
// connection. INFO lines of the other threads wait in the server's bounded queue and are sent
// by the administration thread alone, so that no FTP client waits on a console.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "admin/refusal_notices.h"
#include "admin/server_thread_slot.h"
#include "platform/descriptor_reserve.h"
#include "runtime/server.h"
#include "runtime/tcp_socket.h"

namespace admin {

class RequestFramer;

inline constexpr std::uint16_t AdminPort = 44406;
inline constexpr const char* AdminAddress = "127.0.0.1";
inline constexpr int kSendStallMs = 10000;
// Enough for the accepted connection and its owner look-up, with room to spare.
inline constexpr int kReservedDescriptors = 8;
// How often a wait for the server thread's end looks again.
inline constexpr int kStopPollMs = 250;

class AdminServer {
 public:
  // `exePath`: the executable's absolute host path; its directory is the default main
  // folder. Throws std::invalid_argument for a path that is not absolute (unknown). Binds
  // and starts nothing.
  explicit AdminServer(const std::string& exePath);
  AdminServer(const AdminServer&) = delete;
  AdminServer& operator=(const AdminServer&) = delete;
  // Only after Run has returned.
  ~AdminServer() = default;

  // Starts the server thread, then serves consoles one at a time until the listener is lost
  // for good or a stop was requested; stops the server (which saves) before it returns.
  void Run();

  // Runs one request's handler. One that throws (out of memory included) before it answered
  // is refused with NEGATIVE; one that had begun its answer ends the console's connection
  // (logged), since a second answer would put every later reply out of step. The console can
  // connect again and the daemon goes on either way.
  void RunRequest(const std::function<void()>& handle);

  // ---- for the command handlers ----
  // One reply or INFO line (CR LF added) to the console; a send that stalls closes it.
  void SendLine(const std::string& line);
  // Like SendLine, for a console that asked for INFO SERVER lines only.
  void SendInfoServer(const std::string& state);
  // Sends the INFO lines that the other threads queued, in their order; a console that let
  // the queue overflow has its connection closed (logged). SendLine calls it first, so that
  // an answer never overtakes the lines queued before it.
  void SendQueuedInfo();
  // Closes the console's connection once it has taken no byte for kSendStallMs; called at
  // every pass of the administration thread's waits.
  void WatchSendStall();
  // Sets StopNow and waits for the server thread's end (its stop and save), then clears the
  // run-state switches. Only while the server thread runs.
  void StopServerAndWait();

  // The command handlers; each sends exactly one reply line (and INFO lines).
  void HandleServerCommand(const std::string& argument);
  void HandleConnCommand(const std::string& argument);
  void HandleGroupCommand(const std::string& argument);
  void HandleUserCommand(const std::string& argument);
  void HandleSoptCommand(const std::string& argument);

  runtime::ListenSocket AdminListener;
  runtime::TcpSocket AdminConnection;
  const std::unique_ptr<runtime::Server> Server;
  ServerThreadSlot ServerThreadHandle;  // destroyed before the Server
  const std::string ExePath;            // reported as ProcessPath

 private:
  void ServeConsole();
  bool AdmitConsole();
  void WriteRefusalNotice(const std::optional<std::string>& line);
  void ReceiveInto(RequestFramer& framer);
  void HandleLine(const std::string& line);
  bool RebindListener();

  // Since when the connection has taken no byte; empty while it takes them.
  std::optional<std::uint64_t> stallSince_;
  // Whether the request being handled has sent a line of its answer (INFO lines are none).
  bool answered_ = false;
  RefusalNotices refusals_;
  // Let go for the accept of a console and the look-up of its owner, so that root's console
  // gets in however many descriptors FTP connections hold; taken again after.
  platform::DescriptorReserve reserve_{kReservedDescriptors};
};

// Binds the administration port, retrying every 30 s; true once bound. False when a key was
// pressed on the console during a retry wait or a stop was requested meanwhile.
bool OpenAdminPort(AdminServer& admin);

// One line on standard output, flushed at once.
void PrintLine(const std::string& text);

}  // namespace admin
