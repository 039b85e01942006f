#pragma once
// One log line for each episode of refused connections, however many a flood brings: the first
// refusal is logged, the others counted, and the episode's end logged with the count. An
// episode that is about one client address ends with the next connection admitted from that
// address; one about the server as a whole (an empty address) with the next admitted at all.
// The server thread's own.

#include <cstdint>
#include <string>

#include "runtime/server_log.h"

namespace runtime {

class RefusalEpisode {
 public:
  void Refused(ServerLog& log, const std::string& address, const std::string& text);
  void Admitted(ServerLog& log, const std::string& address);

 private:
  bool open_ = false;
  std::string address_;
  std::uint64_t count_ = 0;
};

}  // namespace runtime
