#pragma once
// How the administration commands read a quoted value as a switch, a limit or a bounded
// number. A zero counts only as the exact text "0", so "00", "x" and "" never pass for it.

#include <cstdint>
#include <optional>
#include <string>

namespace admin {

// Exactly "0" or "1".
std::optional<bool> SwitchValue(const std::string& value);

// "0" (unlimited) or a leading number from 1 to 2147483647.
std::optional<std::int32_t> LimitValue(const std::string& value);

// The leading number when it lies in [low, high] and passes the zero rule.
std::optional<std::int64_t> BoundedValue(const std::string& value, std::int64_t low,
                                         std::int64_t high);

// A connection, group, user or entry index: the token's leading number in [1, count].
std::optional<unsigned> IndexValue(const std::string& token, std::int64_t count);

}  // namespace admin
