#pragma once
// The registry back end of the stored settings (DataLocation 1): every setting under
// "Software\Vortan FTP Vezudi" of the server's registry, in the keys General, IPAccess, Links,
// VirtPaths, Groups\<name>\{IPAccess,DirAccess} and Users\<login>\{IPAccess,DirAccess}.
// Texts are REG_SZ with their NUL, numbers and switches REG_DWORD; lists are numbered values
// from 1 that end at the first missing number. A load's caller holds ModelLock; a save writes
// the model's copy and needs no lock.
//
// Key names: a group name or login holding '\' would nest keys, so its key name holds the byte
// 0x1C for each '\' (KeyNameOf), which no name can hold: a store written before, whose names
// never held either, reads exactly as it did. A subkey whose own name holds '\' (never written
// by the daemon) is refused at the load (logged).

#include <cstdint>
#include <string>

#include "platform/registry.h"
#include "runtime/server.h"
#include "settings/saved_model.h"

namespace settings {

// The load empties the model first; false, with what was read so far kept, when a key cannot
// be opened or created. It creates the keys it misses and deletes single values of a wrong
// type; a bad or wrong-typed entry is logged and skipped, the rest of its list still read.
bool LoadFromRegistry(runtime::Server& server);
enum class RegistrySave {
  Failed,         // rolled back: the registry is exactly as it was
  Saved,          // everything written and committed
  SavedWithSkips  // committed without the groups or users whose names cannot be key names
};

// One transaction. On the first failure it is rolled back. Group and user keys are replaced
// whole; list keys are emptied before they are written.
RegistrySave SaveToRegistry(runtime::Server& server, const SavedModel& saved);

// The three steps of the load, in this order.
bool RegReadGeneral(runtime::Server& server);
bool RegReadGroups(runtime::Server& server);
bool RegReadUsers(runtime::Server& server);

enum class ValueRead {
  Read,
  Missing,
  WrongType,   // deleted when the caller asked for it
  Unreadable,  // of the right type, but the query failed or the size is not a DWORD's
};

// A REG_DWORD value, or `defaultValue`; `outcome` (may be null) tells which.
std::uint32_t RegReadDword(platform::RegistryStore& store, const platform::RegKey& key,
                           const std::string& name, std::uint32_t defaultValue,
                           bool deleteWrongType = true, ValueRead* outcome = nullptr);
// A REG_SZ value's bytes up to its first NUL (all of them when it has none); true when read,
// else `out` is `defaultText`.
bool RegReadString(platform::RegistryStore& store, const platform::RegKey& key,
                   const std::string& name, std::string& out, const std::string& defaultText,
                   bool deleteWrongType = true, ValueRead* outcome = nullptr);
// Deletes every value of the key; the server serves for the log. False at the first failure.
bool RegDeleteAllValues(runtime::Server& server, const platform::RegKey& key);

// The full path of a key below the base key ("Groups\admins").
std::string RegistryKeyPath(const std::string& relative);
// A key name can be one component of a key path.
bool IsSingleKeyName(const std::string& name);
// The key name of a group name or login, and the name of such a key name.
std::string KeyNameOf(const std::string& name);
std::string NameOfKey(const std::string& keyName);

}  // namespace settings
