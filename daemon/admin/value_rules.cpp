/*
 * Checks the text of an administration value and converts it, giving an empty optional for
 * whatever the range or the zero rule refuses.
 */
#include "admin/value_rules.h"

#include <algorithm>
#include <limits>

#include "model/helpers.h"
#include "model/decimal.h"

namespace admin {

std::optional<bool> SwitchValue(const std::string& value) {
  if (value == "0") return false;
  if (value == "1") return true;
  return std::nullopt;
}

std::optional<std::int32_t> LimitValue(const std::string& value) {
  std::optional<std::int64_t> number =
      BoundedValue(value, 0, std::numeric_limits<std::int32_t>::max());
  if (!number) return std::nullopt;
  // The range above ends at the largest int32, so the narrowing loses nothing.
  return static_cast<std::int32_t>(*number);
}

std::optional<std::int64_t> BoundedValue(const std::string& value, std::int64_t low,
                                         std::int64_t high) {
  if (!model::PassesZeroRule(value)) return std::nullopt;
  return model::LeadingDecimalIn(value, low, high);
}

std::optional<unsigned> IndexValue(const std::string& token, std::int64_t count) {
  std::optional<std::int64_t> index = model::LeadingDecimalIn(token, 1, count);
  // With a count of 0 the range is [1, 0], which holds no number, so no token gives an index.
  if (!index) return std::nullopt;
  return static_cast<unsigned>(*index);
}

}  // namespace admin
