#include "platform/clock.h"

#include <time.h>

namespace platform {

namespace {

LocalTime FromTm(const struct tm& tm, long nanoseconds) {
  LocalTime t;
  // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  t.Year = static_cast<uint16_t>(tm.tm_year + 1900);
  t.Month = static_cast<uint16_t>(tm.tm_mon + 1);
  t.Day = static_cast<uint16_t>(tm.tm_mday);
  t.DayOfWeek = static_cast<uint16_t>(tm.tm_wday);
  t.Hour = static_cast<uint16_t>(tm.tm_hour);
  t.Minute = static_cast<uint16_t>(tm.tm_min);
  t.Second = static_cast<uint16_t>(tm.tm_sec);
  t.Milliseconds = static_cast<uint16_t>(nanoseconds / 1000000);
  return t;
}

}  // namespace

uint64_t TickCount() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// The deadline is fixed once here, so a wait resumed after an interruption gets only the time
// left.
WaitBound::WaitBound(int timeoutMs)
    : bounded_(timeoutMs >= 0),
      deadline_(timeoutMs >= 0 ? TickCount() + static_cast<uint64_t>(timeoutMs) : 0) {}

int WaitBound::RemainingMs() const {
  if (!bounded_) return -1;
  uint64_t now = TickCount();
  // Compared before subtracting: past the deadline the unsigned difference would wrap to a huge
  // value.
  return now >= deadline_ ? 0 : static_cast<int>(deadline_ - now);
}

LocalTime LocalNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm {};
  localtime_r(&ts.tv_sec, &tm);
  return FromTm(tm, ts.tv_nsec);
}

LocalTime ToLocalTime(int64_t unixSeconds) {
  time_t seconds = static_cast<time_t>(unixSeconds);
  struct tm tm {};
  localtime_r(&seconds, &tm);
  return FromTm(tm, 0);
}

LocalTime ToUniversalTime(int64_t unixSeconds) {
  time_t seconds = static_cast<time_t>(unixSeconds);
  struct tm tm {};
  gmtime_r(&seconds, &tm);
  return FromTm(tm, 0);
}

int64_t UnixNow() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec);
}

void SleepMs(uint32_t milliseconds) {
  struct timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // An interrupted nanosleep stores the unslept time in ts, so the next round sleeps only the
  // rest.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace platform
