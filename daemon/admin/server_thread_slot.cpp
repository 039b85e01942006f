#include "admin/server_thread_slot.h"

#include <system_error>

#include "runtime/server_thread.h"

namespace admin {

ServerThreadSlot::~ServerThreadSlot() { Join(); }

bool ServerThreadSlot::Start(runtime::Server& server) {
  if (running_) return false;
  Join();
  ended_.Reset();
  running_ = true;
  try {
    thread_ = std::thread([this, &server] {
      runtime::ServerThread(server);
      running_ = false;
      ended_.Signal();
    });
  } catch (const std::system_error&) {
    running_ = false;
    return false;
  }
  return true;
}

bool ServerThreadSlot::WaitForEnd(int timeoutMs) {
  if (running_) platform::WaitReadable({ended_.Descriptor()}, timeoutMs);
  if (running_) return false;
  Join();
  return true;
}

void ServerThreadSlot::Join() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace admin
