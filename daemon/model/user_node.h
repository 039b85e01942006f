#pragma once
// One user account: the access part it shares with groups, its own settings, its login, its
// password hash and its group memberships with their text form "web|Staff|". Callers hold
// the model lock.

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "model/access_holder.h"
#include "model/helpers.h"

namespace model {

// Texts kept in the model: no byte below 0x20. A group name also holds no '|', which would
// split it in two in a membership text.
bool IsValidLoginText(const std::string& login);
bool IsValidGroupNameText(const std::string& name);

struct UserNode : AccessHolder {
  // Every setting takes its default; no groups. The login is not validated here.
  explicit UserNode(const std::string& login) : Login(login), LoginKey(LoweredKey(login)) {}

  // Empty = no password (USER logs in at once); otherwise a crypt(3) hash, or for a short
  // while after a load a clear password from storage behind kClearPasswordMark. Never shown
  // or saved in the clear: whoever shows or saves it hashes it first.
  std::string Password;
  // Drive form. The default keeps its final '/', which the start-path check of new values
  // would refuse.
  std::string StartPath = "C:/";
  // Limits: 0 = unlimited. Speeds in KB/s of 1024 bytes, time-outs in minutes.
  std::int32_t MaxUsers = 1;
  std::int32_t MaxUsersPerIP = 1;
  std::int32_t MaxDownSpeed = 20;
  std::int32_t MaxUpSpeed = 20;
  std::int32_t IdleTimeOut = 1;
  std::int32_t SessionTimeOut = 10;
  bool Disabled = false;
  bool LoginCaseSensitive = false;
  bool HideHidden = true;
  bool LockInStartPath = true;
  // Listed groups of the same server, each at most once, in membership order; not owned and
  // not counted.
  std::vector<GroupNode*> Groups;
  std::string Login;  // as typed
  // Always Login lowered; only the user list's rename changes the two.
  std::string LoginKey;

  // Applies a password given by the administrator or read from storage. Empty: no password.
  // A text equal to the stored hash changes nothing; another whole hash is kept as it is;
  // anything else is a clear password and is hashed. False, with nothing changed, for a text
  // with a byte below 0x20 or when no hash can be made.
  bool SetPassword(const std::string& text);
  // Applies a password read from storage: a text of a hash's form is kept unchecked, since
  // checking a hash costs as much as a login and a load has one per user; one that crypt
  // would not accept matches no password. A clear password is kept as it is, marked (see
  // kClearPasswordMark), until HashClearPassword: a load of thousands of them must not hash
  // them all while it holds the model. Empty is no password. False, with nothing changed,
  // for a text with a byte below 0x20.
  bool LoadPassword(const std::string& text);
  // Whether Password is a clear password from storage that waits for its hash.
  bool HasClearPassword() const;
  // Replaces a clear password from storage with its hash; true when there is none left
  // (also when there was none). Costs one hashing.
  bool HashClearPassword();
  // Does `clear` match? With no password set only the empty text matches.
  bool CheckPassword(const std::string& clear) const;
};

// Put before a clear password from storage that waits for its hash: no password holds a byte
// below 0x20, so the marked text is never taken for a hash or a password.
inline constexpr char kClearPasswordMark = '\x01';
bool IsClearPassword(const std::string& stored);

// CheckPassword on a copy of a user's Password: the check costs a hashing, tens of
// milliseconds, which must not be spent holding the model lock.
bool PasswordMatches(const std::string& stored, const std::string& clear);

// Adds the listed groups that a '|'-separated text names (any letter case, empty items and a
// missing final '|' allowed) at the end of the memberships. Names already held, and names no
// listed group bears, are passed over silently.
void UserAddGroups(UserNode& user, std::list<GroupNode>& groups, const std::string& text);

// "*" removes every membership; otherwise each named group's membership is removed.
void UserRemoveGroups(UserNode& user, const std::string& text);

// Each membership's current Name followed by '|'; empty without memberships.
std::string UserGroupsString(const UserNode& user);

}  // namespace model
