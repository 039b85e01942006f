/*
 * Fixes how a number at the start of a text is read and how three stricter readers treat the
 * result. The base reader skips leading white space, takes a sign and stops at the first other
 * character, but saturates where atol could overflow. The others check how a zero is written, or
 * whether the value fits given bounds or a target type.
 */
#include "model/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using model::kDecimalSaturated;
using model::LeadingDecimal;

struct DecimalCase {
  std::string text;
  int64_t value;
};

TEST(LeadingDecimal, ReadsAsAtolDoesWithinRange) {
  const DecimalCase cases[] = {
      {"", 0},
      {"0", 0},
      {"7", 7},
      {"  7", 7},
      {"\t\n\v\f\r7", 7},
      {"+7", 7},
      {"-7", -7},
      {"7x", 7},
      {"12 34", 12},
      {"1.5", 1},
      {"1-2", 1},
      {"x7", 0},
      {"-", 0},
      {"+", 0},
      {"- 7", 0},
      {"+-7", 0},
      {"\x01" "7", 0},
      {"00012", 12},
      {"0000000000000000000000000001", 1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648LL},
      {"4294967295", 4294967295LL},
      {"-4294967295", -4294967295LL},
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(LeadingDecimal(c.text), c.value) << '"' << c.text << '"';
  }
}

// The limit lies at 32 unsigned bits in both directions: 4294967295 is still read exactly,
// 4294967296 saturates. A number too large thus stays out of range for the callers instead of
// coming back as a small one.
TEST(LeadingDecimal, SaturatesInsteadOfWrapping) {
  const DecimalCase cases[] = {
      {"4294967296", kDecimalSaturated},
      {"4294967297", kDecimalSaturated},  // wraps to 1 in 32 bits
      {"18446744073709551621", kDecimalSaturated},  // wraps to 5 in 64 bits
      {"99999999999999999999999999999999", kDecimalSaturated},
      {" +4294967296x", kDecimalSaturated},
      {"-4294967296", -kDecimalSaturated},
      {"-99999999999999999999999999999999", -kDecimalSaturated},
  };
  for (const DecimalCase& c : cases) {
    EXPECT_EQ(LeadingDecimal(c.text), c.value) << '"' << c.text << '"';
  }
}

// "7x" passes because its value is not zero, while "00" and "0x" read as 0 without being exactly
// "0". 4294967296 passes as a saturated value; wrapped to 32 bits it would be 0 and fail.
TEST(PassesZeroRule, AcceptsAZeroValueOnlyWhenWrittenAsZero) {
  const struct {
    std::string text;
    bool passes;
  } cases[] = {
      {"0", true},   {"7", true},   {"7x", true},  {"-7", true},  {"00", false},
      {"", false},   {"x", false},  {"-0", false}, {"+0", false}, {" 0", false},
      {"0x", false}, {"4294967296", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model::PassesZeroRule(c.text), c.passes) << '"' << c.text << '"';
  }
}

TEST(LeadingDecimalIn, KeepsOnlyValuesWithinTheBounds) {
  EXPECT_EQ(model::LeadingDecimalIn("255", 0, 255), std::optional<int64_t>(255));
  EXPECT_EQ(model::LeadingDecimalIn("0", 0, 255), std::optional<int64_t>(0));
  EXPECT_EQ(model::LeadingDecimalIn("256", 0, 255), std::nullopt);
  EXPECT_EQ(model::LeadingDecimalIn("-1", 0, 255), std::nullopt);
  EXPECT_EQ(model::LeadingDecimalIn("4294967296", 0, 255), std::nullopt);
  EXPECT_EQ(model::LeadingDecimalIn("4294967552", 0, 255), std::nullopt);  // 256 + 2^32
}

TEST(LeadingDecimalAs, RefusesWhatTheTargetTypeCannotHold) {
  EXPECT_EQ(model::LeadingDecimalAs<int32_t>("2147483647"), std::optional<int32_t>(2147483647));
  EXPECT_EQ(model::LeadingDecimalAs<int32_t>("-2147483648"),
            std::optional<int32_t>(INT32_MIN));
  EXPECT_EQ(model::LeadingDecimalAs<int32_t>("2147483648"), std::nullopt);
  EXPECT_EQ(model::LeadingDecimalAs<int32_t>("4294967297"), std::nullopt);
  EXPECT_EQ(model::LeadingDecimalAs<uint32_t>("4294967295"),
            std::optional<uint32_t>(4294967295u));
  // Refused instead of being converted to 4294967295.
  EXPECT_EQ(model::LeadingDecimalAs<uint32_t>("-1"), std::nullopt);
  EXPECT_EQ(model::LeadingDecimalAs<uint16_t>("65535"), std::optional<uint16_t>(65535));
  EXPECT_EQ(model::LeadingDecimalAs<uint16_t>("65536"), std::nullopt);
  // Text without digits reads as 0, which fits; nullopt reports a range failure, not a missing
  // number.
  EXPECT_EQ(model::LeadingDecimalAs<uint16_t>("x"), std::optional<uint16_t>(0));
}

}  // namespace
