#pragma once
// Directory rights: the right bits, the stored entry text "145|C:/Pub" and its validator, and
// the decisions over one holder's entries and over a user with its groups. Callers hold the
// model lock across a decision.

#include <cstdint>
#include <string>
#include <vector>

#include "model/path_tree.h"

namespace model {

struct AccessHolder;
struct GroupNode;

using RightsValue = std::uint16_t;
// Entries keyed by normalised directory, ascending by value within one directory.
using DirAccessTree = PathTree<RightsValue>;

inline constexpr RightsValue RightRead = 1;
inline constexpr RightsValue RightWrite = 2;
inline constexpr RightsValue RightAppend = 4;
inline constexpr RightsValue RightDelete = 8;
inline constexpr RightsValue RightList = 16;
inline constexpr RightsValue RightCreateDir = 32;
inline constexpr RightsValue RightRemoveDir = 64;
// Never asked for: it makes an entry govern every directory below its own.
inline constexpr RightsValue RightInherit = 128;

// True for rights below 256 without a leading zero (but "0"), a '|' and an existing
// directory in drive form ("X:..."); at least 4 characters and no byte below 0x20.
bool IsValidDirAccessEntry(const std::string& entry);

// The parts of an entry IsValidDirAccessEntry accepted: the path after the first '|' as
// written, and the rights before it.
void SplitDirAccessEntry(const std::string& entry, std::string& path, RightsValue& rights);

// Results of CheckDirAccess: an entry of the path itself, or an inherited one, grants or
// refuses; or nothing applies.
inline constexpr int DirOwnGrants = 2;
inline constexpr int DirInheritedGrants = 1;
inline constexpr int DirNoEntry = 0;
inline constexpr int DirInheritedRefuses = -1;
inline constexpr int DirOwnRefuses = -2;

// The path's own first (smallest) entry decides; without one, the deepest inheriting entry
// above it, the last of its directory first. `wanted` 0 is granted by any deciding entry.
int CheckDirAccess(const DirAccessTree& tree, const std::string& path, RightsValue wanted);

// Groups in membership order, then the user: an entry of the path itself beats an inherited
// one, and among equals the later holder wins. Granted only on a positive outcome; null
// groups are passed over.
bool UserHasRight(const AccessHolder& user, const std::vector<GroupNode*>& groups,
                  const std::string& path, RightsValue wanted);

}  // namespace model
