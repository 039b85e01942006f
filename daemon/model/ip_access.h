#pragma once
// IP masks: the stored entry text "1|192.168.*.1-100" (admit) or "0|..." (refuse), its
// validators, the matching of one octet, and the admission decisions over ordered lists.
// All functions are pure; callers hold the model lock across a check.

#include <span>
#include <string>

namespace model {

struct IPAccessNode {
  std::string Mask;    // four '.'-separated octet patterns, as written after the flag and '|'
  bool Allow = false;  // true: addresses the mask matches are admitted
};

// True for a flag "0" or "1", a '|' and exactly four valid octet patterns; at least 9
// characters, and no byte below 0x20 anywhere.
bool IsValidIPPatternEntry(const std::string& entry);

// The node an entry text stands for: Mask from its third character, Allow unless the flag is
// "0". False, and `node` untouched, when the entry is invalid.
bool ParseIPAccessEntry(const std::string& entry, IPAccessNode& node);

// The stored form of a node: "1|" or "0|" and the mask.
std::string IPAccessEntryText(const IPAccessNode& node);

// A dotted address of four numbers 0..255 (7 to 15 characters, parts of at most 3
// characters, "0" or without a leading-zero value), or the empty text when `allowEmpty`.
// A text with a byte below 0x20 is refused.
bool IsValidIPAddress(const std::string& text, bool allowEmpty);

// One octet pattern against one octet of an address as text. An octet outside 0..255, or
// one that reads as 0 without being "0", matches nothing.
bool MatchIPOctet(const std::string& pattern, const std::string& octet);

// +1 admit, -1 refuse, 0 when no entry matches. Every entry is tested and the last one whose
// mask matches all four octets decides.
int CheckIPAccess(std::span<const IPAccessNode> list, const std::string& address);

// True only when CheckIPAccess gives +1.
bool IsIPAllowed(std::span<const IPAccessNode> list, const std::string& address);

// May `address` log in as a user with list `user` and the lists of its groups (in membership
// order)? The user's own verdict decides when it has one; otherwise any admitting group
// admits. A group that refuses weighs no more than one that does not match.
bool UserIpAllowed(std::span<const IPAccessNode> user,
                   std::span<const std::span<const IPAccessNode>> groups,
                   const std::string& address);

}  // namespace model
