/*
 * Tables of setting values as text, with the number or switch each must give, or nothing when it
 * is refused. Except for the switch, the leading number counts and text behind it is ignored. As
 * unreadable text also reads as 0, a zero is accepted only when the text is exactly "0".
 */
#include "admin/value_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using Limit = std::optional<std::int32_t>;
using Index = std::optional<unsigned>;

TEST(LimitValue, OnlyTheExactZeroIsUnlimitedAndNothingWrapsInto32Bits) {
  // 4294967297 is 2^32 + 1 and would become a limit of 1 if cut to 32 bits; it is refused instead.
  const struct {
    std::string value;
    Limit expected;
  } cases[] = {
      {"0", 0},           {"00", std::nullopt},         {"-0", std::nullopt},
      {"", std::nullopt}, {"x", std::nullopt},          {"-1", std::nullopt},
      {"5", 5},           {"5abc", 5},                  {" 7", 7},
      {"2147483647", 2147483647}, {"2147483648", std::nullopt},
      {"4294967297", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(admin::LimitValue(c.value), c.expected) << c.value;
}

TEST(SwitchValue, TakesOnlyTheTwoDigits) {
  // The whole text is compared, so "01" is refused here although BoundedValue reads it as 1.
  const struct {
    std::string value;
    std::optional<bool> expected;
  } cases[] = {
      {"0", false}, {"1", true}, {"01", std::nullopt}, {"1 ", std::nullopt},
      {"true", std::nullopt}, {"", std::nullopt}, {"2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(admin::SwitchValue(c.value), c.expected) << c.value;
}

TEST(BoundedValue, AppliesTheZeroRuleThenTheRange) {
  // "00" is refused even where the range includes 0, and "0" passes the zero rule but then fails a
  // range that starts at 1.
  const struct {
    std::string value;
    std::int64_t low, high;
    std::optional<std::int64_t> expected;
  } cases[] = {
      {"0", 0, 1, 0},    {"", 0, 1, std::nullopt}, {"00", 0, 1, std::nullopt},
      {"1x", 0, 1, 1},   {"01", 0, 1, 1},          {"2", 0, 1, std::nullopt},
      {"0021", 1, 65535, 21}, {"0", 1, 65535, std::nullopt}, {"65536", 1, 65535, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(admin::BoundedValue(c.value, c.low, c.high), c.expected) << c.value;
  }
}

TEST(IndexValue, IsALeadingNumberFromOneToTheCount) {
  // Indexes start at 1, so a count of 0 admits none. The largest count shows that the full
  // unsigned range is usable without wrapping.
  const struct {
    std::string token;
    std::int64_t count;
    Index expected;
  } cases[] = {
      {"1", 3, 1u},       {"3", 3, 3u},          {"4", 3, std::nullopt},
      {"0", 3, std::nullopt}, {"-1", 3, std::nullopt}, {"", 3, std::nullopt},
      {"2x", 3, 2u},      {"4294967297", 3, std::nullopt},
      {"4294967295", 4294967295, 4294967295u}, {"4294967296", 4294967295, std::nullopt},
      {"1", 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(admin::IndexValue(c.token, c.count), c.expected) << c.token;
}

}  // namespace
