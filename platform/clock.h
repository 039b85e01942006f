#pragma once
// Clocks: a 64-bit monotonic millisecond count for every tick count and deadline (it never
// wraps), and the local calendar time for log lines, log names and listings.

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start; never goes back, never wraps.
uint64_t TickCount();

// The bound of a wait that may be resumed, as poll(2) takes it: made from a time-out in ms
// (negative: no bound), it gives the milliseconds left each time it is asked (-1 unbounded).
class WaitBound {
 public:
  explicit WaitBound(int timeoutMs);
  int RemainingMs() const;

 private:
  bool bounded_;
  uint64_t deadline_;
};

struct LocalTime {
  uint16_t Year = 0;
  uint16_t Month = 0;      // 1 to 12
  uint16_t Day = 0;        // 1 to 31
  uint16_t DayOfWeek = 0;  // 0 = Sunday
  uint16_t Hour = 0;
  uint16_t Minute = 0;
  uint16_t Second = 0;
  uint16_t Milliseconds = 0;
};

LocalTime LocalNow();
// The local calendar time of a moment given in seconds since 1970-01-01 UTC.
LocalTime ToLocalTime(int64_t unixSeconds);
// The same fields in UTC instead of the local time (file times that clients compare).
LocalTime ToUniversalTime(int64_t unixSeconds);
// Seconds since 1970-01-01 UTC by the system clock.
int64_t UnixNow();

// Blocks the calling thread for the given time; for waits that have nothing to watch.
void SleepMs(uint32_t milliseconds);

}  // namespace platform
