#include "model/config_records.h"

#include <QStringList>
#include <optional>

std::unique_ptr<Server> ServerModel;

GroupNode::GroupNode(bool isShadow) {
  if (!isShadow) Shadow = std::make_unique<GroupNode>(true);
}

UserNode::UserNode(bool isShadow) {
  if (!isShadow) Shadow = std::make_unique<UserNode>(true);
}

int32_t SplitToken(const QString& text, int32_t start, QString& token, QChar separator, bool keepEmpty) {
  token.clear();
  int32_t p = start;
  const int32_t length = static_cast<int32_t>(text.size());
  while (p <= length) {
    const QChar c = text[p - 1];
    if (c != separator) {
      token += c;
    } else if (!token.isEmpty() || keepEmpty) {
      break;
    }
    ++p;
  }
  return p + 1;
}

namespace {

// A number as the mask check reads it: optional blanks and sign, then the leading digits;
// what follows is ignored. A text without leading digits gives nothing.
std::optional<long> LeadingNumber(const QString& text) {
  int i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  int digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    if (value < 100000) value = value * 10 + (text[i].unicode() - '0');
  }
  if (digits == 0) return std::nullopt;
  return negative ? -value : value;
}

// A text that reads as 0 counts as a number only when it is exactly "0": "00" and "x" do not.
std::optional<long> MaskNumber(const QString& text) {
  const auto value = LeadingNumber(text);
  if (!value || (*value == 0 && text != "0")) return std::nullopt;
  return value;
}

bool IsValidMaskPart(const QString& part) {
  if (part.contains('-')) {
    const int dash = part.indexOf('-');
    const auto low = MaskNumber(part.left(dash));
    const auto high = MaskNumber(part.mid(dash + 1));
    return low && high && *low >= 0 && *low < *high && *high <= 255;
  }
  if (part.contains('*')) {
    if (part.count('*') != 1) return false;
    if (part == "*") return true;
    QString number;
    if (part.startsWith('*')) {
      number = part.mid(1);
    } else if (part.endsWith('*')) {
      number = part.chopped(1);
    } else {
      return false;
    }
    const auto n = MaskNumber(number);
    return n && *n >= 0 && *n <= 99;
  }
  if (part.contains('?')) {
    if (part.size() > 3) return false;
    for (const QChar c : part) {
      if (c != '?' && !(c >= '0' && c <= '9')) return false;
    }
    return true;
  }
  const auto n = MaskNumber(part);
  return n && *n >= 0 && *n <= 255;
}

}  // namespace

bool IsValidIPMask(const QString& mask) {
  const QStringList parts = mask.split('.');
  if (parts.size() != 4) return false;
  for (const QString& part : parts) {
    if (part.isEmpty() || !IsValidMaskPart(part)) return false;
  }
  return true;
}
