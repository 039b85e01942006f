/*
 * Checks the tick counter against a short sleep, and the calendar fields of a fixed Unix time.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, TickCountIsMonotonicAndCountsMilliseconds) {
  uint64_t before = platform::TickCount();
  platform::SleepMs(20);
  uint64_t after = platform::TickCount();
  EXPECT_GE(after - before, 20u);
  // The wide bound allows for a busy machine, yet a counter in microseconds would exceed it with
  // 20000.
  EXPECT_LT(after - before, 2000u);
}

TEST(Clock, ToLocalTimeGivesTheCalendarFieldsAndWeekday) {
  // Local time follows TZ, so the zone is fixed first.
  setenv("TZ", "UTC", 1);
  // 2006-10-05 14:03:09 UTC was a Thursday.
  platform::LocalTime t = platform::ToLocalTime(1160056989);
  EXPECT_EQ(t.Year, 2006);
  EXPECT_EQ(t.Month, 10);
  EXPECT_EQ(t.Day, 5);
  EXPECT_EQ(t.DayOfWeek, 4);
  EXPECT_EQ(t.Hour, 14);
  EXPECT_EQ(t.Minute, 3);
  EXPECT_EQ(t.Second, 9);
}

}  // namespace
