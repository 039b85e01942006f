/*
 * Validates IP mask entries and addresses, matches an address against masks octet by octet, and
 * turns ordered lists into an admission verdict. Validation and matching tell the kinds of octet
 * pattern apart by the same marks in the same order: '-', then '*', then '?', then a plain number.
 * CheckIPAccess gives a three-way result, which UserIpAllowed needs to tell a refusal from no
 * match.
 */
#include "model/ip_access.h"

#include <algorithm>
#include <cstdint>

#include "model/decimal.h"
#include "model/helpers.h"

namespace model {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number text that passes the zero rule and reads within [0, high].
bool IsNumberUpTo(const std::string& text, int64_t high) {
  // Without the zero rule a text such as "x" would read as 0 and fall inside the range.
  return PassesZeroRule(text) && LeadingDecimalIn(text, 0, high).has_value();
}

bool IsValidRange(const std::string& token, std::string::size_type dash) {
  std::string low = token.substr(0, dash);
  std::string high = token.substr(dash + 1);
  // The lower bound must be strictly smaller: "1-100" passes, "5-5" and "9-3" do not.
  return IsNumberUpTo(low, 255) && IsNumberUpTo(high, 255) &&
         LeadingDecimal(low) < LeadingDecimal(high);
}

// One star, alone or at either end, with a number up to 99 beside it: "*", "19*" and "*5" pass,
// while "1*5", "**" and "100*" fail.
bool IsValidStar(const std::string& token, std::string::size_type star) {
  if (token.find('*', star + 1) != std::string::npos) return false;
  if (token.size() == 1) return true;
  if (star == 0) return IsNumberUpTo(token.substr(1), 99);
  if (star != token.size() - 1) return false;
  return IsNumberUpTo(token.substr(0, star), 99);
}

bool IsValidWildcard(const std::string& token) {
  return token.size() <= 3 &&
         std::all_of(token.begin(), token.end(), [](char c) { return c == '?' || IsDigit(c); });
}

// The order of the tests decides which rule applies to a token. A new kind of pattern needs its
// branch at the matching place in MatchIPOctet.
bool IsValidOctetPattern(const std::string& token) {
  if (token.empty()) return false;
  if (auto dash = token.find('-'); dash != std::string::npos) return IsValidRange(token, dash);
  if (auto star = token.find('*'); star != std::string::npos) return IsValidStar(token, star);
  if (token.find('?') != std::string::npos) return IsValidWildcard(token);
  return IsNumberUpTo(token, 255);
}

// Walks pattern and octet in step from their right or left ends up to the pattern's star;
// '?' stands for any one character.
bool MatchUpToStar(const std::string& pattern, const std::string& octet, bool fromRight) {
  const std::size_t steps = pattern.size();
  for (std::size_t k = 0; k < steps; ++k) {
    char p = fromRight ? pattern[steps - 1 - k] : pattern[k];
    // Tested before the octet's length, so the star may stand for nothing: "19*" matches both "19"
    // and "192". Read from the right, "*5" matches "25".
    if (p == '*') return true;
    if (k >= octet.size()) return false;
    char o = fromRight ? octet[octet.size() - 1 - k] : octet[k];
    if (p != '?' && p != o) return false;
  }
  return true;
}

bool MatchWildcard(const std::string& pattern, const std::string& octet) {
  // Each '?' takes exactly one character, so "1?" matches "10" to "19" but neither "1" nor "192".
  if (pattern.size() != octet.size()) return false;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    if (pattern[k] != '?' && pattern[k] != octet[k]) return false;
  }
  return true;
}

bool MaskMatches(const std::string& mask, const std::string& address) {
  unsigned maskAt = 0;
  unsigned addressAt = 0;
  std::string maskToken;
  std::string addressToken;
  for (int k = 0; k < 4; ++k) {
    maskAt = SplitToken(mask, maskAt, maskToken, '.', false);
    // An address with too few parts leaves this token empty, which MatchIPOctet refuses, so even
    // "*" does not match a missing octet.
    addressAt = SplitToken(address, addressAt, addressToken, '.', false);
    if (!MatchIPOctet(maskToken, addressToken)) return false;
  }
  return true;
}

}  // namespace

bool IsValidIPPatternEntry(const std::string& entry) {
  // Nine characters are the shortest entry: the flag, the '|' and "*.*.*.*".
  if (entry.size() < 9 || (entry[0] != '0' && entry[0] != '1') || entry[1] != '|') return false;
  if (HasControlByte(entry)) return false;
  std::string token;
  int count = 0;
  unsigned next = 2;
  // Equality lets a trailing '.' yield one more, empty token. In "1|10.2.3." the last call starts
  // at 9, the text's length, and the empty octet is refused.
  while (next <= entry.size()) {
    next = SplitToken(entry, next, token, '.', true);
    if (++count > 4 || !IsValidOctetPattern(token)) return false;
  }
  return count == 4;
}

bool ParseIPAccessEntry(const std::string& entry, IPAccessNode& node) {
  if (!IsValidIPPatternEntry(entry)) return false;
  node.Mask = entry.substr(2);
  node.Allow = entry[0] != '0';
  return true;
}

std::string IPAccessEntryText(const IPAccessNode& node) {
  return (node.Allow ? "1|" : "0|") + node.Mask;
}

bool IsValidIPAddress(const std::string& text, bool allowEmpty) {
  if (text.empty()) return allowEmpty;
  if (text.size() < 7 || text.size() > 15 || HasControlByte(text)) return false;
  std::string token;
  int count = 0;
  unsigned next = 0;
  while (next <= text.size()) {
    next = SplitToken(text, next, token, '.', true);
    if (++count > 4 || token.size() > 3 || !IsNumberUpTo(token, 255)) return false;
  }
  return count == 4;
}

bool MatchIPOctet(const std::string& pattern, const std::string& octet) {
  // The octet is checked before the pattern is looked at, so a bare "*" admits no malformed octet
  // text either.
  if (!IsNumberUpTo(octet, 255)) return false;
  const int64_t value = LeadingDecimal(octet);
  if (auto dash = pattern.find('-'); dash != std::string::npos) {
    // Both bounds belong to the range: "1-100" matches 1 and 100.
    return LeadingDecimal(pattern.substr(0, dash)) <= value &&
           value <= LeadingDecimal(pattern.substr(dash + 1));
  }
  if (pattern == "*") return true;
  if (!pattern.empty() && pattern.front() == '*') return MatchUpToStar(pattern, octet, true);
  if (!pattern.empty() && pattern.back() == '*') return MatchUpToStar(pattern, octet, false);
  if (pattern.find('?') != std::string::npos) return MatchWildcard(pattern, octet);
  return value == LeadingDecimal(pattern);
}

int CheckIPAccess(std::span<const IPAccessNode> list, const std::string& address) {
  int result = 0;
  for (const IPAccessNode& node : list) {
    if (MaskMatches(node.Mask, address)) result = node.Allow ? 1 : -1;
  }
  return result;
}

bool IsIPAllowed(std::span<const IPAccessNode> list, const std::string& address) {
  return CheckIPAccess(list, address) == 1;
}

bool UserIpAllowed(std::span<const IPAccessNode> user,
                   std::span<const std::span<const IPAccessNode>> groups,
                   const std::string& address) {
  const int own = CheckIPAccess(user, address);
  // The user's own refusal is final; only a list without a match passes the question on to the
  // groups.
  if (own != 0) return own == 1;
  // With no groups this is false, so an address that nothing matches is refused.
  return std::any_of(groups.begin(), groups.end(), [&](std::span<const IPAccessNode> group) {
    return IsIPAllowed(group, address);
  });
}

}  // namespace model
