// "USER <sub-command> <user> ...": the listed users, each user's fields and memberships and
// its IP mask and directory-access lists.

#include <cstdint>
#include <mutex>

#include "admin/admin_server.h"
#include "admin/command_line.h"
#include "admin/holder_commands.h"
#include "admin/value_rules.h"
#include "model/helpers.h"
#include "model/link_entries.h"
#include "settings/settings_store.h"

namespace admin {

namespace {

using model::AccessHolder;
using model::UserNode;
using runtime::Server;

UserNode& AsUser(AccessHolder& holder) { return static_cast<UserNode&>(holder); }

const std::string kIncorrectValue = "Incorrect value.";

std::string SetReply(const std::string& field, const std::string& shown) {
  return Positive(field + " set to " + shown + ".");
}

// ---- readers and writers by field kind; a writer answers the reply line ----

template <std::int32_t UserNode::*Field>
std::string ReadLimit(UserNode& user) {
  return model::IntToStr(user.*Field);
}

template <std::int32_t UserNode::*Field>
std::string WriteLimit(Server&, UserNode& user, const char* name, const std::string& value) {
  std::optional<std::int32_t> limit = LimitValue(value);
  if (!limit) return Negative(kIncorrectValue);
  user.*Field = *limit;
  return SetReply(name, *limit == 0 ? "unlimited" : value);
}

template <bool UserNode::*Field>
std::string ReadSwitch(UserNode& user) {
  return model::BoolToStr(user.*Field);
}

template <bool UserNode::*Field>
std::string WriteSwitch(Server&, UserNode& user, const char* name, const std::string& value) {
  std::optional<bool> on = SwitchValue(value);
  if (!on) return Negative(kIncorrectValue);
  user.*Field = *on;
  return SetReply(name, *on ? "true" : "false");
}

std::string ReadLogin(UserNode& user) { return user.Login; }

std::string WriteLogin(Server& server, UserNode& user, const char* name,
                       const std::string& value) {
  // A copy: the rename rewrites the field it is compared with.
  std::string current = user.Login;
  if (!settings::StoresCanKeepName(value) || !server.RenameUser(current, value)) {
    return Negative(kIncorrectValue);
  }
  return SetReply(name, value);
}

// The stored hash, never a clear password: one from storage that waits for its hash is
// hashed now.
std::string ReadPassword(UserNode& user) {
  if (!user.HashClearPassword()) return "";
  return user.Password;
}

// A crypt text is kept as the hash; any other text is hashed.
std::string WritePassword(Server&, UserNode& user, const char* name, const std::string& value) {
  if (!user.SetPassword(value)) return Negative(kIncorrectValue);
  return SetReply(name, value);
}

std::string ReadStartPath(UserNode& user) { return user.StartPath; }

std::string WriteStartPath(Server&, UserNode& user, const char* name,
                           const std::string& value) {
  if (model::HasControlByte(value) || !model::IsExistingDirectoryPath(value)) {
    return Negative(kIncorrectValue);
  }
  user.StartPath = value;
  return SetReply(name, value);
}

std::string ReadGroups(UserNode& user) { return model::UserGroupsString(user); }

std::string WriteGroups(Server& server, UserNode& user, const char*, const std::string& value) {
  model::UserRemoveGroups(user, "*");
  model::UserAddGroups(user, server.Groups, value);
  return Positive("Groups added.");
}

struct UserField {
  const char* Name;
  std::string (*Read)(UserNode&);
  std::string (*Write)(Server&, UserNode&, const char* name, const std::string& value);
};

constexpr UserField kFields[] = {
    {"Login", ReadLogin, WriteLogin},
    {"Password", ReadPassword, WritePassword},
    {"StartPath", ReadStartPath, WriteStartPath},
    {"Groups", ReadGroups, WriteGroups},
    {"MaxUsers", ReadLimit<&UserNode::MaxUsers>, WriteLimit<&UserNode::MaxUsers>},
    {"MaxUsersPerIP", ReadLimit<&UserNode::MaxUsersPerIP>, WriteLimit<&UserNode::MaxUsersPerIP>},
    {"MaxDownSpeed", ReadLimit<&UserNode::MaxDownSpeed>, WriteLimit<&UserNode::MaxDownSpeed>},
    {"MaxUpSpeed", ReadLimit<&UserNode::MaxUpSpeed>, WriteLimit<&UserNode::MaxUpSpeed>},
    {"IdleTimeOut", ReadLimit<&UserNode::IdleTimeOut>, WriteLimit<&UserNode::IdleTimeOut>},
    {"SessionTimeOut", ReadLimit<&UserNode::SessionTimeOut>,
     WriteLimit<&UserNode::SessionTimeOut>},
    {"Disabled", ReadSwitch<&UserNode::Disabled>, WriteSwitch<&UserNode::Disabled>},
    {"HideHidden", ReadSwitch<&UserNode::HideHidden>, WriteSwitch<&UserNode::HideHidden>},
    {"LockInStartPath", ReadSwitch<&UserNode::LockInStartPath>,
     WriteSwitch<&UserNode::LockInStartPath>},
    {"LoginCaseSensitive", ReadSwitch<&UserNode::LoginCaseSensitive>,
     WriteSwitch<&UserNode::LoginCaseSensitive>},
};

const UserField* FindField(const std::string& name) {
  for (const UserField& field : kFields) {
    if (name == field.Name) return &field;
  }
  return nullptr;
}

std::int32_t UserCount(Server& server) { return server.UserCount; }

AccessHolder* UserAt(Server& server, unsigned position) { return server.UserAt(position); }

std::optional<std::string> GetField(AccessHolder& holder, const std::string& name) {
  const UserField* field = FindField(name);
  if (!field) return std::nullopt;
  return field->Read(AsUser(holder));
}

std::optional<std::string> SetField(Server& server, AccessHolder& holder,
                                    const std::string& name, const std::string& value) {
  const UserField* field = FindField(name);
  if (!field) return std::nullopt;
  if (model::HasControlByte(value)) return Negative(kIncorrectValue);
  return field->Write(server, AsUser(holder), field->Name, value);
}

std::string AddUser(Server& server, const std::string& login) {
  std::int32_t position = 0;
  if (!settings::StoresCanKeepName(login) || !server.AddUser(login, position)) {
    return Negative("Incorrect user name.");
  }
  return Positive(model::IntToStr(position));
}

std::string DeleteUser(Server& server, AccessHolder& holder) {
  // A copy: the record may be freed by the deletion.
  std::string login = AsUser(holder).Login;
  if (!server.DeleteUser(login)) return Negative("Could not delete specified user.");
  return Positive("User deleted.");
}

constexpr HolderKind kUsers{
    .RecordWord = "User",
    .BadIndex = "Incorrect user index.",
    .EmptyFieldValue = true,
    .Count = UserCount,
    .At = UserAt,
    .GetField = GetField,
    .SetField = SetField,
    .AddRecord = AddUser,
    .DeleteRecord = DeleteUser,
};

}  // namespace

void AdminServer::HandleUserCommand(const std::string& argument) {
  SendLine(RunHolderCommand(*Server, kUsers, argument));
}

}  // namespace admin
