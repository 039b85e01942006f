// The user list of the Server: add, rename, delete, lookup by position, and the references
// that sessions hold.

#include <algorithm>

#include "runtime/server.h"

namespace runtime {

namespace {

using model::UserNode;
using UserList = std::list<UserNode>;
using Lock = std::lock_guard<std::recursive_mutex>;

// Every lookup walks the whole list: after renames it need not be in key order.
UserList::iterator FindListed(UserList& users, const std::string& key) {
  return std::find_if(users.begin(), users.end(), [&](const UserNode& user) {
    return user.Present && user.LoginKey == key;
  });
}

UserList::iterator FindUnlisted(UserList& users, const std::string& key) {
  return std::find_if(users.begin(), users.end(), [&](const UserNode& user) {
    return !user.Present && user.LoginKey == key;
  });
}

UserList::iterator FindNode(UserList& users, const UserNode* node) {
  return std::find_if(users.begin(), users.end(),
                      [&](const UserNode& user) { return &user == node; });
}

// Listed nodes in front of `node`, plus 1 when it is listed itself.
std::int32_t PositionOf(const UserList& users, const UserNode& node) {
  std::int32_t position = 0;
  for (const UserNode& user : users) {
    if (user.Present) ++position;
    if (&user == &node) break;
  }
  return position;
}

}  // namespace

bool Server::IsUserLoginFree(const std::string& login) {
  Lock lock(ModelLock);
  return !login.empty() && FindListed(Users, model::LoweredKey(login)) == Users.end();
}

UserNode* Server::AddUser(const std::string& login, std::int32_t& position) {
  Lock lock(ModelLock);
  if (!model::IsValidLoginText(login) || !IsUserLoginFree(login)) return nullptr;
  std::string key = model::LoweredKey(login);
  auto node = FindUnlisted(Users, key);
  if (node == Users.end()) {
    auto place = std::find_if(Users.begin(), Users.end(),
                              [&](const UserNode& user) { return user.LoginKey > key; });
    node = Users.emplace(place, login);
  }
  node->Present = true;
  ++UserCount;
  position = PositionOf(Users, *node);
  return &*node;
}

bool Server::RenameUser(const std::string& currentLogin, const std::string& newLogin) {
  Lock lock(ModelLock);
  if (!model::IsValidLoginText(newLogin)) return false;
  std::string currentKey = model::LoweredKey(currentLogin);
  std::string newKey = model::LoweredKey(newLogin);
  if (newKey != currentKey && !IsUserLoginFree(newLogin)) return false;
  auto node = FindListed(Users, currentKey);
  if (node == Users.end()) return false;
  node->Login = newLogin;
  node->LoginKey = newKey;
  return true;
}

bool Server::DeleteUser(const std::string& login) {
  Lock lock(ModelLock);
  auto node = FindListed(Users, model::LoweredKey(login));
  if (node == Users.end()) return false;
  node->Present = false;
  --UserCount;
  if (node->RefCount <= 0) Users.erase(node);
  return true;
}

UserNode* Server::UserAt(unsigned n) {
  Lock lock(ModelLock);
  if (n == 0 || n > static_cast<unsigned>(std::max(UserCount, 0))) return nullptr;
  unsigned seen = 0;
  for (UserNode& user : Users) {
    if (user.Present && ++seen == n) return &user;
  }
  return nullptr;
}

UserNode* Server::AcquireUser(const std::string& login,
                              std::vector<model::GroupNode*>& sessionGroups) {
  Lock lock(ModelLock);
  auto node = FindListed(Users, model::LoweredKey(login));
  if (node == Users.end()) return nullptr;
  ++node->RefCount;
  sessionGroups = node->Groups;
  for (model::GroupNode* group : sessionGroups) ++group->RefCount;
  return &*node;
}

void Server::ReleaseUser(UserNode* user, std::vector<model::GroupNode*>& sessionGroups) {
  Lock lock(ModelLock);
  // Only a node that is still in the list is touched, so a second release cannot reach
  // freed memory.
  auto node = FindNode(Users, user);
  if (node != Users.end()) {
    if (node->RefCount > 0) --node->RefCount;
    if (!node->Present && node->RefCount <= 0) Users.erase(node);
  }
  for (model::GroupNode* group : sessionGroups) ReleaseGroup(group);
  sessionGroups.clear();
}

}  // namespace runtime
