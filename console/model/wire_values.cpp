#include "model/wire_values.h"

std::optional<int64_t> ReadWireNumber(const QString& text, int64_t min, int64_t max) {
  int i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  // Accumulated as a negative number so that the smallest 64-bit value still fits.
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == std::numeric_limits<int64_t>::min()) return std::nullopt;
    value = -value;
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<bool> ReadWireSwitch(const QString& text) {
  if (text == "1") return true;
  if (text == "0") return false;
  return std::nullopt;
}

QString SwitchText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
