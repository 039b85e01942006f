// Refused consoles are told in the log at most once an interval, with how many were refused.

#include "admin/refusal_notices.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using admin::RefusalNotices;

std::string One(const std::string& who) {
  return "Administration connection refused: the console runs as " + who +
         ", neither root nor the daemon's user.";
}

std::string Many(int count, const std::string& who) {
  return "Administration connections refused: " + std::to_string(count) +
         " since the last notice, the last of a console that runs as " + who +
         ", neither root nor the daemon's user.";
}

struct Step {
  uint64_t at;
  const char* refused;  // who was refused; null: only the due line is asked for
  std::optional<std::string> line;
  int waitMs;  // asked after the step
};

TEST(RefusalNotices, TheFirstIsToldAtOnceAndLaterOnesAsACountOnceASecond) {
  const Step steps[] = {
      {0, "uid 65534", One("uid 65534"), -1},
      {0, nullptr, std::nullopt, -1},
      {10, "uid 1000", std::nullopt, 990},
      {500, "uid 1001", std::nullopt, 500},
      {999, nullptr, std::nullopt, 1},
      {1000, nullptr, Many(2, "uid 1001"), -1},
      {1000, nullptr, std::nullopt, -1},
      {1500, "an unknown uid", std::nullopt, 500},
      {2000, "uid 7", Many(2, "uid 7"), -1},
      {2999, "uid 8", std::nullopt, 1},
      {3500, nullptr, One("uid 8"), -1},
      // A quiet interval later the next refusal is told at once again.
      {9000, "uid 9", One("uid 9"), -1},
      {9001, "uid 10", std::nullopt, 999},
  };
  RefusalNotices notices;
  for (const Step& step : steps) {
    std::optional<std::string> line =
        step.refused ? notices.Refused(step.at, step.refused) : notices.Due(step.at);
    EXPECT_EQ(line, step.line) << "at " << step.at;
    EXPECT_EQ(notices.WaitMs(step.at), step.waitMs) << "at " << step.at;
  }
}

TEST(RefusalNotices, AFloodOfThousandsGivesOneLinePerSecond) {
  RefusalNotices notices;
  int lines = 0;
  std::optional<std::string> last;
  for (uint64_t at = 0; at < 3000; ++at) {
    for (int i = 0; i < 10; ++i) {
      if (std::optional<std::string> line = notices.Refused(at, "uid 65534")) {
        ++lines;
        last = line;
      }
    }
  }
  EXPECT_EQ(lines, 3);  // at 0, 1000 and 2000 ms
  EXPECT_EQ(last, Many(10000, "uid 65534"));
  EXPECT_EQ(notices.Due(3000), Many(9999, "uid 65534"));
}

}  // namespace
