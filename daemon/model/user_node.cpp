/*
 * Turns administrator input and stored texts into a user's password state and group memberships.
 * SetPassword hashes a clear password at once, while LoadPassword marks it so that
 * HashClearPassword can do the costly work later. PasswordMatches has to tell all three stored
 * forms apart: empty, marked clear and hash. The group functions compare lowered names, so a
 * membership text works in any letter case.
 */
#include "model/user_node.h"

#include <algorithm>

#include "model/helpers.h"
#include "platform/password_hash.h"

namespace model {

namespace {

// Calls `visit` with each non-empty '|'-separated name of `text`, lowered.
template <typename Visit>
void ForEachGroupName(const std::string& text, Visit visit) {
  unsigned position = 0;
  std::string token;
  do {
    // position carries the scan from one item to the next; "web||Staff|" visits "web" and "staff".
    position = SplitToken(text, position, token, '|', true);
    if (!token.empty()) visit(LoweredKey(token));
  } while (position < text.size());
}

}  // namespace

bool IsValidLoginText(const std::string& login) { return !HasControlByte(login); }

bool IsValidGroupNameText(const std::string& name) {
  return !HasControlByte(name) && name.find('|') == std::string::npos;
}

bool UserNode::SetPassword(const std::string& text) {
  // Compared first, so that giving back the stored hash skips the costly check of a hash.
  if (text == Password) return true;
  if (HasControlByte(text)) return false;
  if (text.empty() || platform::IsPasswordHash(text)) {
    Password = text;
    return true;
  }
  return platform::HashPassword(text, Password);
}

bool UserNode::LoadPassword(const std::string& text) {
  if (HasControlByte(text)) return false;
  if (text.empty() || platform::HasPasswordHashForm(text)) {
    Password = text;
  } else {
    // The control byte test above has refused any text that brings the mark itself, so "abc" is
    // stored as the mark followed by "abc" and substr(1) gives back exactly "abc".
    Password = kClearPasswordMark + text;
  }
  return true;
}

bool UserNode::HasClearPassword() const { return IsClearPassword(Password); }

bool UserNode::HashClearPassword() {
  if (!HasClearPassword()) return true;
  // Hashed into a local, so a failure leaves the marked password in place and still usable for
  // logins.
  std::string hash;
  if (!platform::HashPassword(Password.substr(1), hash)) return false;
  Password = std::move(hash);
  return true;
}

bool UserNode::CheckPassword(const std::string& clear) const {
  return PasswordMatches(Password, clear);
}

bool IsClearPassword(const std::string& stored) {
  return !stored.empty() && stored.front() == kClearPasswordMark;
}

bool PasswordMatches(const std::string& stored, const std::string& clear) {
  if (stored.empty()) return clear.empty();
  if (IsClearPassword(stored)) {
    // The result is ignored: the call only spends the time of a hash check before the cheap
    // comparison.
    platform::VerifyNoPassword(clear);
    return platform::SameClearPassword(clear, stored.substr(1));
  }
  return platform::VerifyPassword(clear, stored);
}

void UserAddGroups(UserNode& user, std::list<GroupNode>& groups, const std::string& text) {
  ForEachGroupName(text, [&](const std::string& key) {
    auto named = [&](const GroupNode* group) { return LoweredKey(group->Name) == key; };
    if (std::any_of(user.Groups.begin(), user.Groups.end(), named)) return;
    for (GroupNode& group : groups) {
      // An unlisted group may still be in the list for sessions that hold it; it must not gain new
      // members.
      if (group.Present && named(&group)) {
        user.Groups.push_back(&group);
        return;
      }
    }
  });
}

void UserRemoveGroups(UserNode& user, const std::string& text) {
  if (text == "*") {
    user.Groups.clear();
    return;
  }
  ForEachGroupName(text, [&](const std::string& key) {
    auto found = std::find_if(user.Groups.begin(), user.Groups.end(), [&](const GroupNode* group) {
      return LoweredKey(group->Name) == key;
    });
    // One erase is enough, since UserAddGroups never adds a name twice.
    if (found != user.Groups.end()) user.Groups.erase(found);
  });
}

std::string UserGroupsString(const UserNode& user) {
  std::string text;
  for (const GroupNode* group : user.Groups) text += group->Name + "|";
  return text;
}

}  // namespace model
