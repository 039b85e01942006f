// The group list of the Server: add, rename, delete, lookup by position, and the release of
// the references that sessions hold through their users.

#include "runtime/listed_nodes.h"
#include "runtime/server.h"

namespace runtime {

namespace {

using model::GroupNode;
using Lock = std::lock_guard<std::recursive_mutex>;

// No key is stored: the name is lowered at each comparison.
std::string GroupKey(const GroupNode& group) { return model::LoweredKey(group.Name); }

using GroupList = ListedNodes<GroupNode, GroupKey>;

}  // namespace

bool Server::IsGroupNameFree(const std::string& name) {
  Lock lock(ModelLock);
  return !name.empty() && GroupList::FindListed(Groups, model::LoweredKey(name)) == Groups.end();
}

GroupNode* Server::AddGroup(const std::string& name, std::int32_t& position) {
  Lock lock(ModelLock);
  if (!model::IsValidGroupNameText(name) || !IsGroupNameFree(name)) return nullptr;
  std::string key = model::LoweredKey(name);
  auto node = GroupList::Find(Groups, key, false);
  if (node == Groups.end()) node = Groups.emplace(GroupList::PlaceFor(Groups, key), name);
  node->Present = true;
  ++GroupCount;
  position = GroupList::PositionOf(Groups, *node);
  return &*node;
}

bool Server::RenameGroup(const std::string& currentName, const std::string& newName) {
  Lock lock(ModelLock);
  if (!model::IsValidGroupNameText(newName)) return false;
  std::string currentKey = model::LoweredKey(currentName);
  if (model::LoweredKey(newName) != currentKey && !IsGroupNameFree(newName)) return false;
  auto node = GroupList::FindListed(Groups, currentKey);
  if (node == Groups.end()) return false;
  node->Name = newName;
  return true;
}

bool Server::DeleteGroup(const std::string& name) {
  Lock lock(ModelLock);
  auto node = GroupList::FindListed(Groups, model::LoweredKey(name));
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
  return GroupList::At(Groups, n, GroupCount);
}

void Server::ReleaseGroup(GroupNode* group) {
  Lock lock(ModelLock);
  GroupList::Release(Groups, group);
}

}  // namespace runtime
