#pragma once
// The one reader of numbers inside stored and received texts. It reads as atol does, except
// that a value too large for 32 bits saturates instead of wrapping, so "4294967297" can never
// pass for 1 in a validator or a stored setting.

#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace model {

// Every magnitude below this reads exactly; larger ones read as +/- this value, which lies
// outside every 32-bit range and so fails any range check.
inline constexpr int64_t kDecimalSaturated = int64_t{1} << 32;

// The leading decimal value of `text`: white space (' ', '\t', '\n', '\v', '\f', '\r')
// skipped, an optional '+' or '-', then digits up to the first non-digit; anything after the
// digits is ignored and a text without digits there reads as 0. Saturates at
// +/-kDecimalSaturated. Cannot fail.
int64_t LeadingDecimal(std::string_view text);

// The zero rule of entry texts: true unless the leading value is 0 and the text is not
// exactly "0" (so "00", "-0", " 0", "" and "x" fail, "7x" passes).
bool PassesZeroRule(std::string_view text);

// The leading value when it lies in [low, high]; empty otherwise.
std::optional<int64_t> LeadingDecimalIn(std::string_view text, int64_t low, int64_t high);

// The leading value when it fits T (e.g. int32_t for limits, uint16_t for ports).
template <std::integral T>
  requires(!std::same_as<T, bool> && sizeof(T) <= 4)
std::optional<T> LeadingDecimalAs(std::string_view text) {
  std::optional<int64_t> value = LeadingDecimalIn(text, std::numeric_limits<T>::min(),
                                                  std::numeric_limits<T>::max());
  if (!value) return std::nullopt;
  return static_cast<T>(*value);
}

}  // namespace model
