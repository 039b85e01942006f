#pragma once
// What a group and a user have in common: IP masks, directory rights, and the bookkeeping
// that keeps a deleted holder alive while sessions still use it. Positions are 1-based;
// position 0 of a deletion means every entry. Callers hold the model lock.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/dir_rights.h"
#include "model/ip_access.h"

namespace model {

struct AccessHolder {
  std::vector<IPAccessNode> IPAccess;  // in the order added
  DirAccessTree DirAccess;
  std::int32_t RefCount = 0;  // sessions holding the record
  bool Present = true;        // listed on the server

  // ---- IP masks ----
  // Out parameters are written only on success.
  bool AddIPAccess(const std::string& entry, std::string& mask, bool& allow);
  bool DeleteIPAccess(unsigned position);
  bool GetIPAccess(unsigned position, std::string& mask, bool& allow) const;
  // SetIPAccess results.
  static constexpr int SetIPDone = 0;
  static constexpr int SetIPNoPosition = 1;  // tested before the entry
  static constexpr int SetIPBadEntry = 2;
  int SetIPAccess(unsigned position, const std::string& entry, std::string& mask, bool& allow);
  unsigned IPAccessCount() const { return static_cast<unsigned>(IPAccess.size()); }
  // True only when the holder's own list admits the address.
  bool IsIPAllowed(const std::string& address) const;

  // ---- directory rights ----
  // AddDirAccess results.
  static constexpr int AddDirDone = 0;
  static constexpr int AddDirBadEntry = 1;
  static constexpr int AddDirRefused = 2;  // tree full or out of memory
  // `position` is the new entry's place in the tree order; path and rights are written once
  // the entry is valid.
  int AddDirAccess(std::int32_t& position, const std::string& entry, std::string& path,
                   RightsValue& rights);
  bool DeleteDirAccess(unsigned position);
  // The path comes back normalised.
  bool GetDirAccess(unsigned position, std::string& path, RightsValue& rights) const;
  // SetDirAccess results.
  static constexpr int SetDirMoved = -1;  // `position` is the entry's new place
  static constexpr int SetDirInPlace = 0;
  static constexpr int SetDirBadInput = 1;  // no such position, or an invalid entry
  static constexpr int SetDirNoEntry = 2;
  static constexpr int SetDirFailed = 3;  // nothing changed
  // A new path that, only lowered, equals the stored one changes the value where it stands;
  // any other moves the entry.
  int SetDirAccess(std::int32_t& position, const std::string& entry, std::string& path,
                   RightsValue& rights);
  unsigned DirAccessCount() const { return static_cast<unsigned>(DirAccess.Count()); }
  int CheckDirAccess(const std::string& path, RightsValue wanted) const {
    return model::CheckDirAccess(DirAccess, path, wanted);
  }
};

struct GroupNode : AccessHolder {
  GroupNode() = default;
  explicit GroupNode(std::string name) : Name(std::move(name)) {}

  std::string Name;  // as typed; the group list compares it lowered
};

// May `address` log in as `user`, a member of `groups` (membership order)? The user's own
// verdict decides; without one any admitting group admits. Null groups are passed over.
bool UserIpAllowed(const AccessHolder& user, const std::vector<GroupNode*>& groups,
                   const std::string& address);

}  // namespace model
