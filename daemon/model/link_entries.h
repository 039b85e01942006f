#pragma once
// Links and virtual paths: their records, the stored entry text "1|pub|C:/ftp|D:/pub" (flag,
// name, location, destination) and its validators, the file-name and start-path checks, and
// the move of one entry of a path tree to another path.

#include <cstdint>
#include <string>

#include "model/path_tree.h"

namespace model {

// The location is not a field: it is the key the tree keeps the node under.
struct LinkNode {
  std::string Name;
  std::string Destination;
  bool Active = false;  // an inactive entry stays stored but is neither followed nor shown
};

struct VirtPathNode {
  std::string Name;
  std::string Destination;
  bool Active = false;
};

using LinkTree = PathTree<LinkNode>;
using VirtPathTree = PathTree<VirtPathNode>;

// Both validators turn every '\' of a text of 9 or more characters into '/', in the
// caller's text, valid or not. Valid: a flag "0" or "1", a name IsValidFileName accepts, and
// a location and a destination in drive form ("X:...") whose every '/'-separated component
// passes IsValidFileName; fields after the fourth are not looked at. No byte below 0x20.
bool IsValidLinkEntry(std::string& entry);
bool IsValidVirtPathEntry(std::string& entry);

// Validates as above, then gives the location (as written) and the node.
bool ParseLinkEntry(std::string& entry, std::string& location, LinkNode& node);
bool ParseVirtPathEntry(std::string& entry, std::string& location, VirtPathNode& node);

// The stored form: flag, name, location, destination.
std::string LinkEntryText(const std::string& location, const LinkNode& node);
std::string VirtPathEntryText(const std::string& location, const VirtPathNode& node);

// One file or directory name: the empty name passes; none of < > \ / | * ? " nor a byte below
// 0x20; ':' only as the second character after an ASCII letter ("c:").
bool IsValidFileName(const std::string& name);

// A start path: an existing directory in drive form that does not end in '/' ("C:" passes,
// "C:/" does not).
bool IsExistingDirectoryPath(const std::string& path);

// Replaces the entry at 0-based `index` with `entry` stored under `path`. Returns the new
// entry's 0-based position, or a negative result (the tree's Insert failures, or
// OtherFailure for an index outside the tree) with the old entry as it was.
template <typename Entry, typename Traits>
std::int32_t MoveTreeEntry(PathTree<Entry, Traits>& tree, std::int32_t index,
                           const std::string& path, const Entry& entry) {
  using Tree = PathTree<Entry, Traits>;
  std::string oldPath;
  const Entry* stored = tree.GetByIndex(index, oldPath);
  if (!stored) return Tree::OtherFailure;
  if (tree.Count() < Tree::MaxEntries) {
    // Insert first: a refusal then leaves nothing to undo.
    std::int32_t placed = tree.Insert(path, entry);
    if (placed < 0) return placed;
    std::int32_t old = placed <= index ? index + 1 : index;
    tree.RemoveByIndex(old);
    return placed > old ? placed - 1 : placed;
  }
  // A full tree has room only once the old entry is out; put it back if the new one fails.
  Entry kept(*stored);
  tree.RemoveByIndex(index);
  std::int32_t placed = tree.Insert(path, entry);
  if (placed < 0) tree.Insert(oldPath, kept);
  return placed;
}

}  // namespace model
