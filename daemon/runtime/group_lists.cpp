// The group list of the Server: add, rename, delete, lookup by position, and the release of
// the references that sessions hold through their users.

#include <algorithm>

#include "runtime/server.h"

namespace runtime {

namespace {

using model::GroupNode;
using GroupList = std::list<GroupNode>;
using Lock = std::lock_guard<std::recursive_mutex>;

// No key is stored: the name is lowered at each comparison.
bool HasKey(const GroupNode& group, const std::string& key) {
  return model::LoweredKey(group.Name) == key;
}

// Every lookup walks the whole list: after renames it need not be in key order.
GroupList::iterator FindListed(GroupList& groups, const std::string& key) {
  return std::find_if(groups.begin(), groups.end(), [&](const GroupNode& group) {
    return group.Present && HasKey(group, key);
  });
}

GroupList::iterator FindUnlisted(GroupList& groups, const std::string& key) {
  return std::find_if(groups.begin(), groups.end(), [&](const GroupNode& group) {
    return !group.Present && HasKey(group, key);
  });
}

GroupList::iterator FindNode(GroupList& groups, const GroupNode* node) {
  return std::find_if(groups.begin(), groups.end(),
                      [&](const GroupNode& group) { return &group == node; });
}

// Listed nodes in front of `node`, plus 1 when it is listed itself.
std::int32_t PositionOf(const GroupList& groups, const GroupNode& node) {
  std::int32_t position = 0;
  for (const GroupNode& group : groups) {
    if (group.Present) ++position;
    if (&group == &node) break;
  }
  return position;
}

}  // namespace

bool Server::IsGroupNameFree(const std::string& name) {
  Lock lock(ModelLock);
  return !name.empty() && FindListed(Groups, model::LoweredKey(name)) == Groups.end();
}

GroupNode* Server::AddGroup(const std::string& name, std::int32_t& position) {
  Lock lock(ModelLock);
  if (!model::IsValidGroupNameText(name) || !IsGroupNameFree(name)) return nullptr;
  std::string key = model::LoweredKey(name);
  auto node = FindUnlisted(Groups, key);
  if (node == Groups.end()) {
    auto place = std::find_if(Groups.begin(), Groups.end(), [&](const GroupNode& group) {
      return model::LoweredKey(group.Name) > key;
    });
    node = Groups.emplace(place, name);
  }
  node->Present = true;
  ++GroupCount;
  position = PositionOf(Groups, *node);
  return &*node;
}

bool Server::RenameGroup(const std::string& currentName, const std::string& newName) {
  Lock lock(ModelLock);
  if (!model::IsValidGroupNameText(newName)) return false;
  std::string currentKey = model::LoweredKey(currentName);
  if (model::LoweredKey(newName) != currentKey && !IsGroupNameFree(newName)) return false;
  auto node = FindListed(Groups, currentKey);
  if (node == Groups.end()) return false;
  node->Name = newName;
  return true;
}

bool Server::DeleteGroup(const std::string& name) {
  Lock lock(ModelLock);
  auto node = FindListed(Groups, model::LoweredKey(name));
  if (node == Groups.end()) return false;
  node->Present = false;
  --GroupCount;
  // Listed or not, no user keeps the membership; the sessions' own copies stay.
  for (model::UserNode& user : Users) std::erase(user.Groups, &*node);
  if (node->RefCount <= 0) Groups.erase(node);
  return true;
}

GroupNode* Server::GroupAt(unsigned n) {
  Lock lock(ModelLock);
  if (n == 0 || n > static_cast<unsigned>(std::max(GroupCount, 0))) return nullptr;
  unsigned seen = 0;
  for (GroupNode& group : Groups) {
    if (group.Present && ++seen == n) return &group;
  }
  return nullptr;
}

void Server::ReleaseGroup(GroupNode* group) {
  Lock lock(ModelLock);
  auto node = FindNode(Groups, group);
  if (node == Groups.end()) return;
  if (node->RefCount > 0) --node->RefCount;
  if (!node->Present && node->RefCount <= 0) Groups.erase(node);
}

}  // namespace runtime
