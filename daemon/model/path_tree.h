#pragma once
// Entries kept by directory path. Keys are stored as a tree of path components, and every level
// keeps the depth and length bounds of the paths stored below it, so that a lookup of a path
// that cannot be there ends at the first level it reaches. Positions count along one fixed walk
// of the tree; list exchanges by position (administration, saving) use them.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace model {

// How the entries of one path are ordered (Less) and which stored entry a removal by value
// takes (Same). Specialise it for a new entry type, or pass traits of one's own to PathTree.
template <typename Entry>
struct PathEntryTraits;

// Directory rights: ordered and matched by value.
template <std::integral Entry>
struct PathEntryTraits<Entry> {
  static bool Less(Entry a, Entry b) { return a < b; }
  static bool Same(Entry a, Entry b) { return a == b; }
};

template <typename Entry>
concept NamedPathEntry = requires(const Entry& e) {
  { e.Name } -> std::convertible_to<const std::string&>;
  { e.Destination } -> std::convertible_to<const std::string&>;
};

// Links and virtual paths: ordered by Name with letter case counting; whether an entry is in
// force plays no part in finding it.
template <NamedPathEntry Entry>
struct PathEntryTraits<Entry> {
  // std::string compares bytes as unsigned values, a prefix before its longer texts.
  static bool Less(const Entry& a, const Entry& b) { return a.Name < b.Name; }
  static bool Same(const Entry& a, const Entry& b) {
    return a.Name == b.Name && a.Destination == b.Destination;
  }
};

// The key rules, shared by every tree whatever it holds.
class PathTreeKeys {
 public:
  // ASCII A-Z lowered, '\' made '/', separator runs collapsed, no leading or trailing '/'.
  static void NormalizePath(std::string& path);
  static std::uint32_t PathLength(std::string_view path);
  // 1 + the number of '/'.
  static std::uint32_t PathDepth(std::string_view path);

 protected:
  // The component that starts at `pos`; `pos` moves past its '/', or to the key's length + 1
  // when it was the last one.
  static std::string_view NextComponent(std::string_view key, std::size_t& pos);
};

template <typename Entry>
struct PathTreeNode;

// The nodes that share one parent. Every stored relative path lies within the four bounds.
template <typename Entry>
struct PathTreeLevel {
  PathTreeLevel() = default;
  ~PathTreeLevel();
  PathTreeLevel(const PathTreeLevel&) = delete;
  PathTreeLevel& operator=(const PathTreeLevel&) = delete;

  std::vector<std::unique_ptr<PathTreeNode<Entry>>> Nodes;  // ascending by component
  PathTreeLevel* ParentLevel = nullptr;
  std::uint32_t MinDepth = UINT32_MAX;
  std::uint32_t MaxDepth = 0;
  std::uint32_t MinLength = UINT32_MAX;
  std::uint32_t MaxLength = 0;
};

// One path component.
template <typename Entry>
struct PathTreeNode {
  std::optional<std::vector<Entry>> Entries;  // the entries stored at exactly this path
  std::string Component;
  std::int32_t SubtreeCount = 0;  // own entries plus every entry below
  PathTreeLevel<Entry>* Level = nullptr;
  std::unique_ptr<PathTreeLevel<Entry>> ChildLevel;
  PathTreeNode* ParentNode = nullptr;
};

template <typename Entry>
PathTreeLevel<Entry>::~PathTreeLevel() {
  // Taken apart bottom-up by hand: a deep key must not turn into deep recursion.
  PathTreeLevel* level = this;
  for (;;) {
    if (!level->Nodes.empty()) {
      PathTreeNode<Entry>& last = *level->Nodes.back();
      if (last.ChildLevel && !last.ChildLevel->Nodes.empty()) {
        level = last.ChildLevel.get();
      } else {
        level->Nodes.pop_back();
      }
    } else if (level == this) {
      return;
    } else {
      level = level->ParentLevel;
    }
  }
}

template <typename Entry, typename Traits = PathEntryTraits<Entry>>
class PathTree : public PathTreeKeys {
 public:
  using Level = PathTreeLevel<Entry>;
  using Node = PathTreeNode<Entry>;

  static constexpr std::int32_t MaxEntries = 32767;
  // Insert's negative results.
  static constexpr std::int32_t TreeFull = -1;
  static constexpr std::int32_t OutOfMemory = -3;
  static constexpr std::int32_t PathFull = -4;
  static constexpr std::int32_t OtherFailure = -5;

  PathTree() = default;
  explicit PathTree(std::uint32_t perPathLimit) : perPathLimit_(perPathLimit) {}
  PathTree(const PathTree& other)
      : root_(CopyLevels(other.root_.get())), count_(other.count_),
        perPathLimit_(other.perPathLimit_) {}
  PathTree(PathTree&& other) noexcept { Swap(other); }
  PathTree& operator=(const PathTree& other) {
    PathTree copy(other);
    Swap(copy);
    return *this;
  }
  PathTree& operator=(PathTree&& other) noexcept {
    PathTree taken(std::move(other));
    Swap(taken);
    return *this;
  }
  ~PathTree() = default;

  // The node whose key equals the normalised path, or null. A node kept only for the entries
  // below it may be missed: the bounds describe stored entries.
  const Node* FindNode(const std::string& path) const;
  // The new entry's 0-based position in the whole tree's entry order, or TreeFull, PathFull,
  // OutOfMemory or OtherFailure; a failed insert leaves the tree as it was.
  std::int32_t Insert(const std::string& path, const Entry& entry);
  // Takes the first entry at exactly the path that Traits::Same matches.
  bool Remove(const std::string& path, const Entry& entry);
  // Takes the entry at that position of the entry order: the one a caller addressed by
  // position, even when another entry matches it by value.
  bool RemoveByIndex(std::int32_t index);
  void Clear();

  // Copies of the entries at exactly the path; true when the path's node holds a list, even
  // an empty one. Leaves `out` alone when the tree is empty, empties it otherwise.
  bool CollectAt(const std::string& path, std::vector<Entry>& out) const;
  // The first entry at exactly the path, or null; `out` receives the entries of every stored
  // directory above it, the top-most first. Leaves `out` alone when the tree is empty.
  const Entry* CollectAlongPath(const std::string& path, std::vector<Entry>& out) const;
  Entry* CollectAlongPath(const std::string& path, std::vector<Entry>& out) {
    return const_cast<Entry*>(std::as_const(*this).CollectAlongPath(path, out));
  }
  std::int32_t Count() const { return count_; }
  // The entry at that position and its key in `key`; null, with `key` untouched, for a
  // position outside 0 .. Count() - 1. Valid until the tree next changes.
  const Entry* GetByIndex(std::int32_t index, std::string& key) const {
    Spot spot = Locate(index, &key);
    return spot.node ? &(*spot.node->Entries)[spot.slot] : nullptr;
  }
  Entry* GetByIndex(std::int32_t index, std::string& key) {
    return const_cast<Entry*>(std::as_const(*this).GetByIndex(index, key));
  }

  const Level* Root() const { return root_.get(); }
  std::uint32_t PerPathLimit() const { return perPathLimit_; }

 private:
  static_assert(std::is_nothrow_move_constructible_v<Entry> &&
                    std::is_nothrow_move_assignable_v<Entry>,
                "placing an entry must not fail once its copy exists");

  struct Spot {
    Node* node = nullptr;
    std::size_t slot = 0;
  };
  // What an insert created, so that a failure can take it back.
  struct InsertTrail {
    bool createdRoot = false;
    Node* leaf = nullptr;
    bool createdList = false;
  };

  static bool HasOwnEntries(const Node& node) { return node.Entries && !node.Entries->empty(); }
  static Node* FindIn(const Level& level, std::string_view component);
  static Node* FindOrAddNode(Level& level, std::string_view component, Node* parent);
  // The first node of the level (kept in component order) not before `component`: a level
  // may hold tens of thousands of nodes, as a list of links under one folder does.
  template <typename Nodes>
  static auto LowerBound(Nodes& level, std::string_view component) {
    return std::lower_bound(level.Nodes.begin(), level.Nodes.end(), component,
                            [](const std::unique_ptr<Node>& node, std::string_view wanted) {
                              return node->Component.compare(wanted) < 0;
                            });
  }
  static void EraseNode(Node& node);
  static void RecomputeStats(Level& level);
  static void RecomputeUp(Level* level);
  static std::unique_ptr<Level> CopyLevels(const Level* source);

  Node* FindKey(std::string_view key) const;
  Node* DeepestOnKey(std::string_view key) const;
  std::int32_t Place(std::string_view key, const Entry& entry, InsertTrail& trail);
  std::int32_t Account(Node& leaf, std::int32_t slot);
  void Undo(std::string_view key, const InsertTrail& trail);
  void EraseEntry(Node& node, std::size_t slot);
  void PruneNode(Node* node);
  Spot Locate(std::int32_t index, std::string* key) const;
  void Swap(PathTree& other) noexcept {
    std::swap(root_, other.root_);
    std::swap(count_, other.count_);
    std::swap(perPathLimit_, other.perPathLimit_);
  }

  std::unique_ptr<Level> root_;
  std::int32_t count_ = 0;
  std::uint32_t perPathLimit_ = UINT32_MAX;
};

// ---- lookups ----

template <typename Entry, typename Traits>
typename PathTree<Entry, Traits>::Node* PathTree<Entry, Traits>::FindIn(
    const Level& level, std::string_view component) {
  auto at = LowerBound(level, component);
  return at != level.Nodes.end() && (*at)->Component == component ? at->get() : nullptr;
}

template <typename Entry, typename Traits>
typename PathTree<Entry, Traits>::Node* PathTree<Entry, Traits>::FindKey(
    std::string_view key) const {
  std::uint32_t depth = PathDepth(key);
  std::uint32_t length = PathLength(key);
  std::size_t pos = 0;
  for (const Level* level = root_.get(); level;) {
    if (depth < level->MinDepth || depth > level->MaxDepth || length < level->MinLength ||
        length > level->MaxLength) {
      return nullptr;
    }
    std::string_view component = NextComponent(key, pos);
    Node* node = FindIn(*level, component);
    if (!node || pos > key.size()) return node;
    depth -= 1;
    length -= static_cast<std::uint32_t>(component.size()) + 1;
    level = node->ChildLevel.get();
  }
  return nullptr;
}

template <typename Entry, typename Traits>
const typename PathTree<Entry, Traits>::Node* PathTree<Entry, Traits>::FindNode(
    const std::string& path) const {
  std::string key = path;
  NormalizePath(key);
  return FindKey(key);
}

template <typename Entry, typename Traits>
bool PathTree<Entry, Traits>::CollectAt(const std::string& path, std::vector<Entry>& out) const {
  if (count_ == 0) return false;
  out.clear();
  const Node* node = FindNode(path);
  if (!node || !node->Entries) return false;
  out.assign(node->Entries->begin(), node->Entries->end());
  return true;
}

template <typename Entry, typename Traits>
const Entry* PathTree<Entry, Traits>::CollectAlongPath(const std::string& path,
                                                       std::vector<Entry>& out) const {
  if (count_ == 0) return nullptr;
  out.clear();
  std::string key = path;
  NormalizePath(key);
  // No bounds here: a path deeper than anything stored still inherits from its directories.
  std::size_t pos = 0;
  for (const Level* level = root_.get(); level;) {
    const Node* node = FindIn(*level, NextComponent(key, pos));
    if (!node) return nullptr;
    if (pos > key.size()) return HasOwnEntries(*node) ? &node->Entries->front() : nullptr;
    if (node->Entries) out.insert(out.end(), node->Entries->begin(), node->Entries->end());
    level = node->ChildLevel.get();
  }
  return nullptr;
}

template <typename Entry, typename Traits>
typename PathTree<Entry, Traits>::Spot PathTree<Entry, Traits>::Locate(std::int32_t index,
                                                                       std::string* key) const {
  if (index < 0 || index >= count_ || !root_) return {};
  if (key) key->clear();
  for (const Level* level = root_.get(); level;) {
    Node* taken = nullptr;
    // Whole subtrees are passed over by their counts.
    for (const std::unique_ptr<Node>& node : level->Nodes) {
      if (node->SubtreeCount > index) {
        taken = node.get();
        break;
      }
      index -= node->SubtreeCount;
    }
    if (!taken) return {};
    if (key) key->append(taken->Component);
    std::size_t own = taken->Entries ? taken->Entries->size() : 0;
    if (static_cast<std::size_t>(index) < own) return {taken, static_cast<std::size_t>(index)};
    index -= static_cast<std::int32_t>(own);
    if (key) key->push_back('/');
    level = taken->ChildLevel.get();
  }
  return {};
}

// ---- changes ----

template <typename Entry, typename Traits>
std::int32_t PathTree<Entry, Traits>::Insert(const std::string& path, const Entry& entry) {
  if (count_ >= MaxEntries) return TreeFull;
  std::string key;
  InsertTrail trail;
  std::int32_t result = OtherFailure;
  try {
    key = path;
    NormalizePath(key);
    result = Place(key, entry, trail);
  } catch (const std::bad_alloc&) {
    result = OutOfMemory;
  } catch (const std::exception&) {
    result = OtherFailure;
  }
  if (result < 0) {
    Undo(key, trail);
    return result;
  }
  ++count_;
  return result;
}

template <typename Entry, typename Traits>
std::int32_t PathTree<Entry, Traits>::Place(std::string_view key, const Entry& entry,
                                            InsertTrail& trail) {
  if (!root_) {
    root_ = std::make_unique<Level>();
    trail.createdRoot = true;
  }
  Level* level = root_.get();
  Node* parent = nullptr;
  std::size_t pos = 0;
  for (;;) {
    Node* node = FindOrAddNode(*level, NextComponent(key, pos), parent);
    if (pos > key.size()) {
      trail.leaf = node;
      break;
    }
    if (!node->ChildLevel) {
      auto child = std::make_unique<Level>();
      child->ParentLevel = level;
      node->ChildLevel = std::move(child);
    }
    parent = node;
    level = node->ChildLevel.get();
  }
  Node& leaf = *trail.leaf;
  if (!leaf.Entries) {
    leaf.Entries.emplace();
    trail.createdList = true;
  }
  std::vector<Entry>& list = *leaf.Entries;
  if (list.size() >= perPathLimit_) return PathFull;
  Entry copy(entry);
  std::size_t slot = 0;
  while (slot < list.size() && !Traits::Less(copy, list[slot])) ++slot;
  // With moves that cannot fail, a list that cannot grow stays as it was.
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(slot), std::move(copy));
  // Nothing fails past this point, so counts and bounds change only on success.
  return Account(leaf, static_cast<std::int32_t>(slot));
}

template <typename Entry, typename Traits>
typename PathTree<Entry, Traits>::Node* PathTree<Entry, Traits>::FindOrAddNode(
    Level& level, std::string_view component, Node* parent) {
  auto at = LowerBound(level, component);
  if (at != level.Nodes.end() && (*at)->Component == component) return at->get();
  auto node = std::make_unique<Node>();
  node->Component.assign(component);
  node->Level = &level;
  node->ParentNode = parent;
  Node* added = node.get();
  level.Nodes.insert(at, std::move(node));
  return added;
}

template <typename Entry, typename Traits>
std::int32_t PathTree<Entry, Traits>::Account(Node& leaf, std::int32_t slot) {
  std::int32_t position = slot;
  std::uint32_t depth = 1;
  std::uint32_t length = static_cast<std::uint32_t>(leaf.Component.size());
  for (Node* node = &leaf; node; node = node->ParentNode) {
    Level& level = *node->Level;
    for (const std::unique_ptr<Node>& sibling : level.Nodes) {
      if (sibling.get() == node) break;
      position += sibling->SubtreeCount;
    }
    if (node != &leaf && node->Entries) position += static_cast<std::int32_t>(node->Entries->size());
    ++node->SubtreeCount;
    if (depth < level.MinDepth) level.MinDepth = depth;
    if (depth > level.MaxDepth) level.MaxDepth = depth;
    if (length < level.MinLength) level.MinLength = length;
    if (length > level.MaxLength) level.MaxLength = length;
    if (node->ParentNode) {
      depth += 1;
      length += static_cast<std::uint32_t>(node->ParentNode->Component.size()) + 1;
    }
  }
  return position;
}

template <typename Entry, typename Traits>
typename PathTree<Entry, Traits>::Node* PathTree<Entry, Traits>::DeepestOnKey(
    std::string_view key) const {
  Node* deepest = nullptr;
  std::size_t pos = 0;
  for (const Level* level = root_.get(); level && pos <= key.size();) {
    Node* node = FindIn(*level, NextComponent(key, pos));
    if (!node) break;
    deepest = node;
    level = node->ChildLevel.get();
  }
  return deepest;
}

template <typename Entry, typename Traits>
void PathTree<Entry, Traits>::Undo(std::string_view key, const InsertTrail& trail) {
  if (trail.createdList) trail.leaf->Entries.reset();
  // Whatever this insert created lies at the end of the key's walk and holds nothing; the
  // bounds were not touched yet, so nothing needs recomputing.
  for (Node* node = DeepestOnKey(key); node;) {
    if (node->ChildLevel && node->ChildLevel->Nodes.empty()) node->ChildLevel.reset();
    if (HasOwnEntries(*node) || node->ChildLevel) break;
    Node* parent = node->ParentNode;
    EraseNode(*node);
    node = parent;
  }
  if (trail.createdRoot && root_ && root_->Nodes.empty()) root_.reset();
}

template <typename Entry, typename Traits>
void PathTree<Entry, Traits>::EraseNode(Node& node) {
  auto& nodes = node.Level->Nodes;
  for (auto at = nodes.begin(); at != nodes.end(); ++at) {
    if (at->get() == &node) {
      nodes.erase(at);
      return;
    }
  }
}

template <typename Entry, typename Traits>
bool PathTree<Entry, Traits>::Remove(const std::string& path, const Entry& entry) {
  if (count_ == 0) return false;
  std::string key = path;
  NormalizePath(key);
  Node* node = FindKey(key);
  if (!node || !node->Entries) return false;
  const std::vector<Entry>& list = *node->Entries;
  for (std::size_t slot = 0; slot < list.size(); ++slot) {
    if (Traits::Same(list[slot], entry)) {
      EraseEntry(*node, slot);
      return true;
    }
  }
  return false;
}

template <typename Entry, typename Traits>
bool PathTree<Entry, Traits>::RemoveByIndex(std::int32_t index) {
  Spot spot = Locate(index, nullptr);
  if (!spot.node) return false;
  EraseEntry(*spot.node, spot.slot);
  return true;
}

template <typename Entry, typename Traits>
void PathTree<Entry, Traits>::EraseEntry(Node& node, std::size_t slot) {
  node.Entries->erase(node.Entries->begin() + static_cast<std::ptrdiff_t>(slot));
  for (Node* up = &node; up; up = up->ParentNode) --up->SubtreeCount;
  PruneNode(&node);
  --count_;
}

template <typename Entry, typename Traits>
void PathTree<Entry, Traits>::PruneNode(Node* node) {
  for (;;) {
    Level* level = node->Level;
    if (HasOwnEntries(*node) || node->ChildLevel) {
      RecomputeUp(level);
      return;
    }
    Node* owner = node->ParentNode;  // the node whose child level holds `node`
    EraseNode(*node);
    RecomputeStats(*level);
    if (!level->Nodes.empty()) {
      RecomputeUp(level->ParentLevel);
      return;
    }
    if (!owner) return;  // an empty Root stays
    Level* parentLevel = level->ParentLevel;
    owner->ChildLevel.reset();
    RecomputeStats(*parentLevel);
    node = owner;
  }
}

template <typename Entry, typename Traits>
void PathTree<Entry, Traits>::RecomputeStats(Level& level) {
  if (level.Nodes.empty()) {
    level.MinDepth = level.MaxDepth = level.MinLength = level.MaxLength = 0;
    return;
  }
  std::uint32_t minDepth = UINT32_MAX, maxDepth = 0, minLength = UINT32_MAX, maxLength = 0;
  auto widen = [&](std::uint32_t depth, std::uint32_t length, bool lower) {
    if (depth > maxDepth) maxDepth = depth;
    if (length > maxLength) maxLength = length;
    if (lower && depth < minDepth) minDepth = depth;
    if (lower && length < minLength) minLength = length;
  };
  for (const std::unique_ptr<Node>& node : level.Nodes) {
    std::uint32_t n = static_cast<std::uint32_t>(node->Component.size());
    bool own = HasOwnEntries(*node);
    if (own) widen(1, n, true);
    if (const Level* child = node->ChildLevel.get()) {
      widen(1 + child->MaxDepth, n + 1 + child->MaxLength, false);
      // Own entries are always shorter and shallower than anything below them.
      if (!own) widen(1 + child->MinDepth, n + 1 + child->MinLength, true);
    }
  }
  level.MinDepth = minDepth;
  level.MaxDepth = maxDepth;
  level.MinLength = minLength;
  level.MaxLength = maxLength;
}

template <typename Entry, typename Traits>
void PathTree<Entry, Traits>::RecomputeUp(Level* level) {
  for (; level; level = level->ParentLevel) RecomputeStats(*level);
}

template <typename Entry, typename Traits>
void PathTree<Entry, Traits>::Clear() {
  root_.reset();
  count_ = 0;
}

template <typename Entry, typename Traits>
std::unique_ptr<typename PathTree<Entry, Traits>::Level> PathTree<Entry, Traits>::CopyLevels(
    const Level* source) {
  if (!source) return nullptr;
  auto copyBounds = [](const Level& from, Level& to) {
    to.MinDepth = from.MinDepth;
    to.MaxDepth = from.MaxDepth;
    to.MinLength = from.MinLength;
    to.MaxLength = from.MaxLength;
  };
  auto top = std::make_unique<Level>();
  copyBounds(*source, *top);
  // Walked without recursion, like the teardown. A level's nodes are copied in order, so the
  // copy's node count is the next source node to take, and the node that owns a level being
  // filled is always the last node of the level above.
  const Level* from = source;
  Level* to = top.get();
  for (;;) {
    if (to->Nodes.size() < from->Nodes.size()) {
      const Node& original = *from->Nodes[to->Nodes.size()];
      auto node = std::make_unique<Node>();
      node->Entries = original.Entries;
      node->Component = original.Component;
      node->SubtreeCount = original.SubtreeCount;
      node->Level = to;
      node->ParentNode = to->ParentLevel ? to->ParentLevel->Nodes.back().get() : nullptr;
      Node* added = node.get();
      to->Nodes.push_back(std::move(node));
      if (original.ChildLevel) {
        auto child = std::make_unique<Level>();
        copyBounds(*original.ChildLevel, *child);
        child->ParentLevel = to;
        added->ChildLevel = std::move(child);
        from = original.ChildLevel.get();
        to = added->ChildLevel.get();
      }
    } else if (from == source) {
      return top;
    } else {
      from = from->ParentLevel;
      to = to->ParentLevel;
    }
  }
}

}  // namespace model
