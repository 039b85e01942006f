#pragma once
// What GROUP and USER share: the sub-commands COUNT, GET, SET, ADD and DEL over the listed
// records of one kind, with the IPAccess and DirAccess lists every record holds. A kind
// supplies its record lookup, its own fields and the add and delete of a record.

#include <cstdint>
#include <optional>
#include <string>

#include "model/access_holder.h"
#include "runtime/server.h"

namespace admin {

struct HolderKind {
  const char* RecordWord;  // "Group" or "User": the ADD and DEL of a whole record
  const char* BadIndex;    // the refusal of a record index
  // SET of a field: whether an empty quoted value reaches the field's own rule.
  bool EmptyFieldValue;
  std::int32_t (*Count)(runtime::Server&);
  model::AccessHolder* (*At)(runtime::Server&, unsigned position);
  // A field's reply text; empty for a name that is no field.
  std::optional<std::string> (*GetField)(model::AccessHolder&, const std::string& field);
  std::optional<std::string> (*SetField)(runtime::Server&, model::AccessHolder&,
                                         const std::string& field, const std::string& value);
  std::string (*AddRecord)(runtime::Server&, const std::string& name);
  std::string (*DeleteRecord)(runtime::Server&, model::AccessHolder&);
};

// The one reply line of the request, worked out under ModelLock, which is released again
// before this returns.
std::string RunHolderCommand(runtime::Server& server, const HolderKind& kind,
                             const std::string& argument);

}  // namespace admin
