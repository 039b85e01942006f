#pragma once
// Reading the values of the daemon's replies. The daemon writes numbers as plain decimals and
// switches as "1" or "0"; anything else is a reply the console cannot take, never a silent 0.
#include <QString>
#include <cstdint>
#include <limits>
#include <optional>

// A decimal integer: an optional sign and digits, the whole text, within [min, max].
std::optional<int64_t> ReadWireNumber(const QString& text, int64_t min, int64_t max);

// The switch texts of the protocol: "1" is true, "0" is false, nothing else is either.
std::optional<bool> ReadWireSwitch(const QString& text);
QString SwitchText(bool value);

// Reads a number into a field of its own width; false (field unchanged) when it does not fit.
template <typename Field>
bool ReadWireNumberInto(const QString& text, Field& field) {
  const auto value = ReadWireNumber(text, std::numeric_limits<Field>::min(), std::numeric_limits<Field>::max());
  if (!value) return false;
  field = static_cast<Field>(*value);
  return true;
}

inline bool ReadWireSwitchInto(const QString& text, bool& field) {
  const auto value = ReadWireSwitch(text);
  if (!value) return false;
  field = *value;
  return true;
}
