#pragma once
// Waiting without spinning: a wake event that one thread signals and another waits on, and a
// bounded wait on several descriptors at once (sockets, wake events, the console).

#include <atomic>
#include <cstddef>
#include <initializer_list>

namespace platform {

// The descriptor is made at the first Signal or Descriptor call, so that an event that is never
// used (a session's transfer wake before its first transfer) holds none.
class WakeEvent {
 public:
  WakeEvent() = default;
  ~WakeEvent();
  WakeEvent(const WakeEvent&) = delete;
  WakeEvent& operator=(const WakeEvent&) = delete;

  // Makes the event readable until Reset; any thread may call it, also repeatedly.
  void Signal();
  // True when the event was signalled.
  bool Reset();
  bool IsSignaled() const;
  // -1 only when the process is out of descriptors; every thread gets the same one.
  int Descriptor() const;

 private:
  mutable std::atomic<int> fd_{-1};
};

// Waits until one of the descriptors is readable or hung up, or until `timeoutMs` has passed
// (-1: no bound). A negative descriptor is ignored. Returns the number of ready descriptors,
// 0 after the time-out, -1 on failure.
int WaitReadable(std::initializer_list<int> descriptors, int timeoutMs);
// As above; `ready` gets bit i set for the i-th descriptor of the list when it is ready, and
// `ended` when it is a stream whose far end has closed, or that hung up or failed: a ready
// descriptor without it has bytes waiting.
int WaitReadable(std::initializer_list<int> descriptors, int timeoutMs, unsigned& ready,
                 unsigned& ended);

}  // namespace platform
