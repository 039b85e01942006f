/*
 * Reads the number at the start of a text and builds the zero rule and the range check on that one
 * reader, so they agree on what a text is worth.
 */
#include "model/decimal.h"

namespace model {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int64_t LeadingDecimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t magnitude = 0;
  // Once saturated the rest of the run cannot change the result.
  for (; i < text.size() && IsDigit(text[i]) && magnitude < kDecimalSaturated; ++i) {
    // Magnitude is below 2^32 on entry, so the product cannot overflow 64 bits. "4294967297" goes
    // from 429496729 to 4294967297 and is then clamped to 4294967296.
    magnitude = magnitude * 10 + (text[i] - '0');
  }
  if (magnitude > kDecimalSaturated) magnitude = kDecimalSaturated;
  return negative ? -magnitude : magnitude;
}

bool PassesZeroRule(std::string_view text) { return LeadingDecimal(text) != 0 || text == "0"; }

std::optional<int64_t> LeadingDecimalIn(std::string_view text, int64_t low, int64_t high) {
  int64_t value = LeadingDecimal(text);
  if (value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace model
