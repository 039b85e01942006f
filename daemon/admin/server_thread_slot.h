#pragma once
// The one FTP server thread at a time: its start, whether it still runs, and a wait for its
// end that another descriptor (a stop request) can cut short.

#include <atomic>
#include <thread>

#include "platform/wait.h"
#include "runtime/server.h"

namespace admin {

class ServerThreadSlot {
 public:
  ServerThreadSlot() = default;
  ServerThreadSlot(const ServerThreadSlot&) = delete;
  ServerThreadSlot& operator=(const ServerThreadSlot&) = delete;
  // Only once the thread has ended (the owner stops the server first); joins it.
  ~ServerThreadSlot();

  // Starts runtime::ServerThread on `server` unless one runs; false when the thread cannot
  // be created (nothing runs then, and a later Start tries again).
  bool Start(runtime::Server& server);
  bool Running() const { return running_; }
  // Waits at most `timeoutMs` for the thread's end; true once it has ended.
  bool WaitForEnd(int timeoutMs);

 private:
  void Join();

  std::thread thread_;
  std::atomic<bool> running_{false};
  platform::WakeEvent ended_;
};

}  // namespace admin
