// "GROUP <sub-command> <group> ...": the listed groups, each group's name and its IP mask and
// directory-access lists.

#include <mutex>

#include "admin/admin_server.h"
#include "admin/command_line.h"
#include "admin/holder_commands.h"
#include "model/helpers.h"
#include "settings/settings_store.h"

namespace admin {

namespace {

using model::AccessHolder;
using model::GroupNode;
using runtime::Server;

GroupNode& AsGroup(AccessHolder& holder) { return static_cast<GroupNode&>(holder); }

std::int32_t GroupCount(Server& server) { return server.GroupCount; }

AccessHolder* GroupAt(Server& server, unsigned position) { return server.GroupAt(position); }

std::optional<std::string> GetField(AccessHolder& holder, const std::string& field) {
  if (field != "Name") return std::nullopt;
  return AsGroup(holder).Name;
}

// Also refuses a name with '|' or a byte below 0x20, and a change of the name into another
// listed group's.
std::optional<std::string> SetField(Server& server, AccessHolder& holder,
                                    const std::string& field, const std::string& value) {
  if (field != "Name") return std::nullopt;
  if (!settings::StoresCanKeepName(value) || !server.RenameGroup(AsGroup(holder).Name, value)) {
    return Negative("Incorrect value.");
  }
  return Positive("Name set to " + value + ".");
}

std::string AddGroup(Server& server, const std::string& name) {
  std::int32_t position = 0;
  if (!settings::StoresCanKeepName(name) || !server.AddGroup(name, position)) {
    return Negative("Incorrect group name");
  }
  return Positive(model::IntToStr(position));
}

std::string DeleteGroup(Server& server, AccessHolder& holder) {
  // A copy: the record may be freed by the deletion.
  std::string name = AsGroup(holder).Name;
  if (!server.DeleteGroup(name)) return Negative("Could not delete specified group.");
  return Positive("Group deleted.");
}

constexpr HolderKind kGroups{
    .RecordWord = "Group",
    .BadIndex = "Incorrect group index.",
    .EmptyFieldValue = false,
    .Count = GroupCount,
    .At = GroupAt,
    .GetField = GetField,
    .SetField = SetField,
    .AddRecord = AddGroup,
    .DeleteRecord = DeleteGroup,
};

}  // namespace

void AdminServer::HandleGroupCommand(const std::string& argument) {
  SendLine(RunHolderCommand(*Server, kGroups, argument));
}

}  // namespace admin
