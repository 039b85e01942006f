#include <cstdint>
#include <optional>

#include "admin/server_lists.h"
#include "admin/value_rules.h"
#include "model/decimal.h"
#include "model/helpers.h"
#include "model/ip_access.h"
#include "model/link_entries.h"
#include "model/user_node.h"

namespace admin {

namespace {

using runtime::Server;

constexpr const char* kIPAccess = "IPAccess";
constexpr const char* kLink = "Link";
constexpr const char* kVirtPath = "VirtPath";

// Everything that tells the two trees' requests apart: where the tree is, how an entry text
// reads and is written, and the nouns of the replies.
template <typename Node>
struct TreeList {
  model::PathTree<Node>& (*Tree)(Server&);
  bool (*Parse)(std::string& entry, std::string& location, Node& node);
  std::string (*Text)(const std::string& location, const Node& node);
  const char* Noun;    // "Link", "Virtual Path"
  const char* Plural;  // "Links", "Virtual Paths"
};

model::LinkTree& LinksOf(Server& server) { return server.Links; }
model::VirtPathTree& VirtPathsOf(Server& server) { return server.VirtPaths; }

const TreeList<model::LinkNode> kLinks{LinksOf, model::ParseLinkEntry, model::LinkEntryText,
                                       "Link", "Links"};
const TreeList<model::VirtPathNode> kVirtPaths{VirtPathsOf, model::ParseVirtPathEntry,
                                               model::VirtPathEntryText, "Virtual Path",
                                               "Virtual Paths"};

std::string Noun(const char* first, const char* noun, const char* last = ".") {
  return std::string(first) + noun + last;
}

// ---- the IP masks ----

std::string GetIP(Server& server, unsigned position) {
  return Positive(model::IPAccessEntryText(server.IPAccess[position - 1]));
}

std::string SetIP(Server& server, std::optional<unsigned> position, const std::string& entry) {
  if (!position) return Negative("Incorrect index.");
  model::IPAccessNode node;
  if (!model::ParseIPAccessEntry(entry, node)) return Negative("IP syntax error.");
  server.IPAccess[*position - 1] = node;
  return Positive("IP Mask (" + entry.substr(2) + ") access set to " + entry.substr(0, 1) + ".");
}

std::string AddIP(Server& server, const std::string& entry) {
  model::IPAccessNode node;
  if (!model::ParseIPAccessEntry(entry, node)) return Negative("IP syntax error.");
  server.IPAccess.push_back(node);
  return Positive("IP Mask (" + entry.substr(2) + ") added with " + entry.substr(0, 1) +
                  " access.");
}

std::string DeleteIP(Server& server, std::optional<unsigned> position) {
  if (!position) return Negative("Incorrect index.");
  server.IPAccess.erase(server.IPAccess.begin() + (*position - 1));
  return Positive("IP Mask deleted.");
}

// ---- links and virtual paths ----

template <typename Node>
std::string GetTree(Server& server, const TreeList<Node>& list, unsigned position) {
  std::string location;
  const Node* node = list.Tree(server).GetByIndex(static_cast<std::int32_t>(position - 1),
                                                  location);
  if (!node) return Negative("Incorrect index.");
  return Positive(list.Text(location, *node));
}

// A location that differs from the stored one only in letter case keeps the entry where it
// stands; any other moves it, and a failed move leaves it where it was.
template <typename Node>
std::string SetTree(Server& server, const TreeList<Node>& list, std::optional<unsigned> position,
                    std::string entry) {
  std::string location;
  Node changed;
  if (!position || !list.Parse(entry, location, changed)) {
    return Noun("NEGATIVE Incorrect index or ", list.Noun, " syntax error.");
  }
  auto index = static_cast<std::int32_t>(*position - 1);
  std::string stored;
  Node* node = list.Tree(server).GetByIndex(index, stored);
  if (!node) return Noun("NEGATIVE Could not change specified ", list.Noun);
  if (model::LoweredKey(location) == model::LoweredKey(stored)) {
    *node = changed;
    return Noun("POSITIVE ", list.Noun, " changed successfully.");
  }
  std::int32_t placed = model::MoveTreeEntry(list.Tree(server), index, location, changed);
  if (placed < 0) return Noun("NEGATIVE Could not change specified ", list.Noun);
  return Positive(model::IntToStr(placed + 1));
}

template <typename Node>
std::string AddTree(Server& server, const TreeList<Node>& list, std::string entry) {
  std::string location;
  Node node;
  if (!list.Parse(entry, location, node)) return Noun("NEGATIVE ", list.Noun, " syntax error.");
  std::int32_t placed = list.Tree(server).Insert(location, node);
  if (placed < 0) return Noun("NEGATIVE Could not add new ", list.Noun);
  return Positive(model::IntToStr(placed + 1));
}

template <typename Node>
std::string DeleteTree(Server& server, const TreeList<Node>& list,
                       std::optional<unsigned> position) {
  if (!position) return Negative("Incorrect index.");
  if (!list.Tree(server).RemoveByIndex(static_cast<std::int32_t>(*position - 1))) {
    return Noun("NEGATIVE Could not delete specified ", list.Noun);
  }
  return Noun("POSITIVE ", list.Noun, " deleted.");
}

std::int64_t CountOf(Server& server, const std::string& list) {
  if (list == kIPAccess) return static_cast<std::int64_t>(server.IPAccess.size());
  if (list == kLink) return server.Links.Count();
  return server.VirtPaths.Count();
}

}  // namespace

bool IsServerList(const std::string& name) {
  return name == kIPAccess || name == kLink || name == kVirtPath;
}

std::string GetServerList(Server& server, const std::string& list, const std::string& index) {
  std::int64_t count = CountOf(server, list);
  if (index == "COUNT") return Positive(model::IntToStr(count));
  if (!model::PassesZeroRule(index)) return Negative("Incorrect sub-command or index.");
  std::optional<unsigned> position = IndexValue(index, count);
  if (!position) return Negative("Incorrect index.");
  if (list == kIPAccess) return GetIP(server, *position);
  if (list == kLink) return GetTree(server, kLinks, *position);
  return GetTree(server, kVirtPaths, *position);
}

std::string SetServerList(Server& server, const std::string& list, ArgumentReader& reader) {
  std::string index = reader.Token();
  std::string entry;
  if (!reader.QuotedValue(entry, true)) return BadCommand();
  std::optional<unsigned> position = IndexValue(index, CountOf(server, list));
  if (list == kIPAccess) return SetIP(server, position, entry);
  if (list == kLink) return SetTree(server, kLinks, position, entry);
  return SetTree(server, kVirtPaths, position, entry);
}

std::string AddServerList(Server& server, const std::string& list, const std::string& entry) {
  if (list == kIPAccess) return AddIP(server, entry);
  if (list == kLink) return AddTree(server, kLinks, entry);
  return AddTree(server, kVirtPaths, entry);
}

std::string DeleteServerList(Server& server, const std::string& list, const std::string& index) {
  if (index == "ALL") {
    if (list == kIPAccess) server.IPAccess.clear();
    if (list == kLink) server.Links.Clear();
    if (list == kVirtPath) server.VirtPaths.Clear();
    if (list == kIPAccess) return Positive("All IP Masks deleted.");
    return Noun("POSITIVE All ", list == kLink ? kLinks.Plural : kVirtPaths.Plural, " deleted.");
  }
  std::optional<unsigned> position = IndexValue(index, CountOf(server, list));
  if (list == kIPAccess) return DeleteIP(server, position);
  if (list == kLink) return DeleteTree(server, kLinks, position);
  return DeleteTree(server, kVirtPaths, position);
}

}  // namespace admin
