#pragma once
// Waiting without spinning: a wake event that one thread signals and another waits on, and a
// bounded wait on several descriptors at once (sockets, wake events, the console).

#include <cstddef>
#include <initializer_list>

namespace platform {

class WakeEvent {
 public:
  WakeEvent();
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  // Makes the event readable until Reset; any thread may call it, also repeatedly.
  void Signal();
  // True when the event was signalled.
  bool Reset();
  bool IsSignaled() const;
  int Descriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

// Waits until one of the descriptors is readable or hung up, or until `timeoutMs` has passed
// (-1: no bound). A negative descriptor is ignored. Returns the number of ready descriptors,
// 0 after the time-out, -1 on failure.
int WaitReadable(std::initializer_list<int> descriptors, int timeoutMs);

}  // namespace platform
