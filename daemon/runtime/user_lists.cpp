// The user list of the Server: add, rename, delete, lookup by position, and the references
// that sessions hold.

#include "runtime/listed_nodes.h"
#include "runtime/server.h"

namespace runtime {

namespace {

using model::UserNode;
using Lock = std::lock_guard<std::recursive_mutex>;

const std::string& UserKey(const UserNode& user) { return user.LoginKey; }

using UserList = ListedNodes<UserNode, UserKey>;

}  // namespace

bool Server::IsUserLoginFree(const std::string& login) {
  Lock lock(ModelLock);
  return !login.empty() && UserList::FindListed(Users, model::LoweredKey(login)) == Users.end();
}

// A user deleted while sessions still hold it stays in Users with Present false. Adding the same
// login again lists that node once more instead of putting a second one with the same key beside
// it.
UserNode* Server::AddUser(const std::string& login, std::int32_t& position) {
  Lock lock(ModelLock);
  // IsUserLoginFree locks ModelLock a second time, which works only because the mutex is
  // recursive.
  if (!model::IsValidLoginText(login) || !IsUserLoginFree(login)) return nullptr;
  std::string key = model::LoweredKey(login);
  auto node = UserList::Find(Users, key, false);
  if (node == Users.end()) node = Users.emplace(UserList::PlaceFor(Users, key), login);
  node->Present = true;
  ++UserCount;
  position = UserList::PositionOf(Users, *node);
  return &*node;
}

bool Server::RenameUser(const std::string& currentLogin, const std::string& newLogin) {
  Lock lock(ModelLock);
  if (!model::IsValidLoginText(newLogin)) return false;
  std::string currentKey = model::LoweredKey(currentLogin);
  std::string newKey = model::LoweredKey(newLogin);
  // A new login with the same key as the old one skips this check, which would find the user
  // itself and refuse.
  if (newKey != currentKey && !IsUserLoginFree(newLogin)) return false;
  auto node = UserList::FindListed(Users, currentKey);
  if (node == Users.end()) return false;
  node->Login = newLogin;
  node->LoginKey = newKey;
  return true;
}

bool Server::DeleteUser(const std::string& login) {
  Lock lock(ModelLock);
  auto node = UserList::FindListed(Users, model::LoweredKey(login));
  if (node == Users.end()) return false;
  node->Present = false;
  --UserCount;
  // With references left, the node only drops out of the listing; sessions keep valid pointers
  // until ReleaseUser.
  if (node->RefCount <= 0) Users.erase(node);
  return true;
}

// The lock ends with the call. A caller that goes on using the pointer must hold ModelLock itself,
// or DeleteUser may erase the node.
UserNode* Server::UserAt(unsigned n) {
  Lock lock(ModelLock);
  return UserList::At(Users, n, UserCount);
}

UserNode* Server::AcquireUser(const std::string& login,
                              std::vector<model::GroupNode*>& sessionGroups) {
  Lock lock(ModelLock);
  auto node = UserList::FindListed(Users, model::LoweredKey(login));
  if (node == Users.end()) return nullptr;
  ++node->RefCount;
  // The session gets its own copy, so later changes to the user's groups cannot unbalance the
  // references.
  sessionGroups = node->Groups;
  for (model::GroupNode* group : sessionGroups) ++group->RefCount;
  return &*node;
}

void Server::ReleaseUser(UserNode* user, std::vector<model::GroupNode*>& sessionGroups) {
  Lock lock(ModelLock);
  // Found by identity in the list, so a second release cannot reach freed memory.
  UserList::Release(Users, user);
  // Goes by the session's copy, and clearing it makes a repeated call release no group twice.
  for (model::GroupNode* group : sessionGroups) ReleaseGroup(group);
  sessionGroups.clear();
}

}  // namespace runtime
