#pragma once
// What the user list and the group list share: nodes kept by value in a std::list (they never
// move, so sessions and memberships point at them), listed or unlisted by `Present`, found by
// a lowered key, placed before the first greater key, counted by listed position. `KeyOf`
// gives a node's key.

#include <algorithm>
#include <cstdint>
#include <list>
#include <string>

namespace runtime {

template <typename Node, auto KeyOf>
struct ListedNodes {
  using List = std::list<Node>;
  using Iterator = typename List::iterator;

  // Every lookup walks the whole list: after renames it need not be in key order.
  static Iterator Find(List& list, const std::string& key, bool listed) {
    return std::find_if(list.begin(), list.end(), [&](const Node& node) {
      return node.Present == listed && KeyOf(node) == key;
    });
  }

  static Iterator FindListed(List& list, const std::string& key) { return Find(list, key, true); }

  // By identity: a node renamed, deleted or shadowed by another of the same key is still found.
  static Iterator FindNode(List& list, const Node* wanted) {
    return std::find_if(list.begin(), list.end(), [&](const Node& node) { return &node == wanted; });
  }

  static Iterator PlaceFor(List& list, const std::string& key) {
    return std::find_if(list.begin(), list.end(), [&](const Node& node) { return KeyOf(node) > key; });
  }

  // Listed nodes in front of `node`, plus 1 when it is listed itself.
  static std::int32_t PositionOf(const List& list, const Node& wanted) {
    std::int32_t position = 0;
    for (const Node& node : list) {
      if (node.Present) ++position;
      if (&node == &wanted) break;
    }
    return position;
  }

  // The n-th listed node (1-based), or null for 0 and positions past `count`.
  static Node* At(List& list, unsigned n, std::int32_t count) {
    if (n == 0 || n > static_cast<unsigned>(std::max(count, 0))) return nullptr;
    unsigned seen = 0;
    for (Node& node : list) {
      if (node.Present && ++seen == n) return &node;
    }
    return nullptr;
  }

  // Drops one session reference; an unlisted node goes with its last one.
  static void Release(List& list, const Node* wanted) {
    Iterator node = FindNode(list, wanted);
    if (node == list.end()) return;
    if (node->RefCount > 0) --node->RefCount;
    if (!node->Present && node->RefCount <= 0) list.erase(node);
  }
};

}  // namespace runtime
