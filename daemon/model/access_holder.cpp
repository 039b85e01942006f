/*
 * Edits and queries the IP masks and directory rights of one holder, and hands login checks for a
 * user with groups to the list functions. A 1-based position is checked first and becomes an index
 * by subtracting one. New entry texts go through a validator before the vector or tree is touched,
 * so a refused text leaves the stored lists as they were. Directory entries live in tree order, so
 * adding or changing one reports the place it ended up at.
 */
#include "model/access_holder.h"

#include <span>

#include "model/helpers.h"
#include "model/link_entries.h"

namespace model {

namespace {

// With 3 entries, positions 1 to 3 pass while 0 and 4 fail. Refusing 0 also keeps position - 1
// from wrapping to a huge index.
bool HasPosition(unsigned position, unsigned count) { return position != 0 && position <= count; }

}  // namespace

// ---- IP masks ----

bool AccessHolder::AddIPAccess(const std::string& entry, std::string& mask, bool& allow) {
  IPAccessNode node;
  if (!ParseIPAccessEntry(entry, node)) return false;
  IPAccess.push_back(node);
  mask = node.Mask;
  allow = node.Allow;
  return true;
}

bool AccessHolder::DeleteIPAccess(unsigned position) {
  // Tested before HasPosition, which refuses 0. Clearing an already empty list succeeds too.
  if (position == 0) {
    IPAccess.clear();
    return true;
  }
  if (!HasPosition(position, IPAccessCount())) return false;
  IPAccess.erase(IPAccess.begin() + (position - 1));
  return true;
}

bool AccessHolder::GetIPAccess(unsigned position, std::string& mask, bool& allow) const {
  if (!HasPosition(position, IPAccessCount())) return false;
  const IPAccessNode& node = IPAccess[position - 1];
  mask = node.Mask;
  allow = node.Allow;
  return true;
}

int AccessHolder::SetIPAccess(unsigned position, const std::string& entry, std::string& mask,
                              bool& allow) {
  if (!HasPosition(position, IPAccessCount())) return SetIPNoPosition;
  IPAccessNode node;
  if (!ParseIPAccessEntry(entry, node)) return SetIPBadEntry;
  // Copied out before the move below, after which node.Mask no longer holds a usable value.
  mask = node.Mask;
  allow = node.Allow;
  // Replaced where it stands, because order carries meaning: the last matching mask of a list
  // decides.
  IPAccess[position - 1] = std::move(node);
  return SetIPDone;
}

bool AccessHolder::IsIPAllowed(const std::string& address) const {
  // Qualified because the member of the same name hides the free function here.
  return model::IsIPAllowed(IPAccess, address);
}

bool UserIpAllowed(const AccessHolder& user, const std::vector<GroupNode*>& groups,
                   const std::string& address) {
  // The spans view the groups' own vectors without copying, so those lists must not change until
  // the check returns.
  std::vector<std::span<const IPAccessNode>> lists;
  lists.reserve(groups.size());
  for (const GroupNode* group : groups) {
    if (group) lists.emplace_back(group->IPAccess);
  }
  return model::UserIpAllowed(user.IPAccess, lists, address);
}

// ---- directory rights ----

int AccessHolder::AddDirAccess(std::int32_t& position, const std::string& entry,
                               std::string& path, RightsValue& rights) {
  if (!IsValidDirAccessEntry(entry)) return AddDirBadEntry;
  SplitDirAccessEntry(entry, path, rights);
  // Insert answers with a 0-based index, or a negative number on refusal. By then path and rights
  // already hold the parsed entry.
  std::int32_t placed = DirAccess.Insert(path, rights);
  if (placed < 0) return AddDirRefused;
  position = placed + 1;
  return AddDirDone;
}

bool AccessHolder::DeleteDirAccess(unsigned position) {
  if (position == 0) {
    DirAccess.Clear();
    return true;
  }
  if (!HasPosition(position, DirAccessCount())) return false;
  // By position: of two equal values at one path, the one addressed goes.
  return DirAccess.RemoveByIndex(static_cast<std::int32_t>(position - 1));
}

bool AccessHolder::GetDirAccess(unsigned position, std::string& path, RightsValue& rights) const {
  if (!HasPosition(position, DirAccessCount())) return false;
  // The key goes to a local first, so path stays untouched when no value is found.
  std::string key;
  const RightsValue* value = DirAccess.GetByIndex(static_cast<std::int32_t>(position - 1), key);
  if (!value) return false;
  path = std::move(key);
  rights = *value;
  return true;
}

int AccessHolder::SetDirAccess(std::int32_t& position, const std::string& entry,
                               std::string& path, RightsValue& rights) {
  // The sign is tested before the cast, so only positive numbers are compared as unsigned.
  if (position <= 0 || static_cast<unsigned>(position) > DirAccessCount()) return SetDirBadInput;
  if (!IsValidDirAccessEntry(entry)) return SetDirBadInput;
  std::int32_t index = position - 1;
  std::string storedPath;
  RightsValue* stored = DirAccess.GetByIndex(index, storedPath);
  if (!stored) return SetDirNoEntry;
  SplitDirAccessEntry(entry, path, rights);
  // Only lowered: "c:\pub" or "c:/pub/" is another path than the stored "c:/pub" and moves.
  if (LoweredKey(path) == storedPath) {
    *stored = rights;
    return SetDirInPlace;
  }
  // On failure position keeps its old number, though path and rights already hold the new entry's
  // parts.
  std::int32_t placed = MoveTreeEntry(DirAccess, index, path, rights);
  if (placed < 0) return SetDirFailed;
  position = placed + 1;
  return SetDirMoved;
}

}  // namespace model
