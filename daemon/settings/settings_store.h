#pragma once
// Settings that outlive a restart: the two entry points that choose the back end by
// DataLocation, the emptying of the model before a load, and the one table of stored settings
// (name, kind, value when missing, check, field) with the rules and messages of the stored
// lists. Both back ends read and write through it. LoadData and SaveData take the Server's
// StoreLock and then ModelLock themselves (callers hold neither); for every other call the
// caller holds ModelLock.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "model/access_holder.h"
#include "model/user_node.h"
#include "runtime/server.h"

namespace settings {

inline constexpr const char* kDataFileName = "Vortan.ini";
inline constexpr const char* kGeneralSection = "General";
inline constexpr const char* kGroupSection = "Group_";
inline constexpr const char* kUserSection = "User_";
inline constexpr const char* kGroupNameKey = "Name";
inline constexpr const char* kUserLoginKey = "Login";
// Lists are numbered from 1 without gaps: prefix + n.
inline constexpr const char* kIPAccessPrefix = "IPAccess_";
inline constexpr const char* kLinkPrefix = "Link_";
inline constexpr const char* kVirtPathPrefix = "VirtPath_";
inline constexpr const char* kDirAccessPrefix = "DirAccess_";

// The name of a list's n-th entry, or of the n-th group or user section.
std::string Numbered(const char* prefix, unsigned n);
// The data file (or another file of the main folder) by its name.
std::string DataFilePath(const runtime::Server& server, const std::string& fileName);

// Loads every stored setting from the back end that the data file's DataLocation names; true
// when that back end loaded. Sets server.LastLoadFailed: false after a load or when the data
// file is missing (nothing stored yet), true after any other failure, so that the stop does
// not overwrite settings it could not read.
bool LoadData(runtime::Server& server, const std::string& fileName);
// Saves every setting where DataLocation says; true when the back end wrote everything.
// ModelLock is held only while the model is copied, not while the copy is written.
bool SaveData(runtime::Server& server, const std::string& fileName);

// The server-wide lists, links, virtual paths, groups and users are emptied and the counts
// set to 0. A record that a connection still holds stays, unlisted, until its last release.
void EmptyModel(runtime::Server& server);

// Connection 0, LogGeneral: where every message of settings storage goes.
void LogMessage(runtime::Server& server, const std::string& text);
// As LogMessage, for a load or a save that failed as a whole: standard error gets it too.
void LogFailureMessage(runtime::Server& server, const std::string& text);
// The data file could not be written in place of the old one (the reason in LastError).
void LogDataFileWriteFailure(runtime::Server& server);

// ---- the table of stored settings ----

enum class SettingKind { Text, Number, Switch };

enum class SettingScope {
  Stored,        // in the chosen back end
  DataFileOnly,  // DataLocation: only in the data file, read by LoadData alone
  Identity,      // a user's Login: read first by the back end to add the record
};

// Whether a stored text that had to be replaced is reported.
enum class BadValueNote {
  Silent,
  Logged,  // "<Name> (<text>) is incorrect."
  Secret,  // "<Name> is incorrect.": the text is never logged
  // A path in drive form: any refusal (not only a byte below 0x20) is reported on standard
  // error and in the log with its place, and leaves the user disabled, since the fallback
  // would open the whole file system to the account.
  Path,
};

// Where a stored value was read: the data file's section or the registry key, and the value's
// name. Empty for a value that has no place (tests that load entries directly).
struct StoredPlace {
  std::string Section;
  std::string Key;
};

// "Section <section>, key <key>: the value (<value>) cannot be kept; <outcome>." on standard
// error and in the log; nothing for a place that is empty.
void ReportUnkeptValue(runtime::Server& server, const StoredPlace& place, const std::string& value,
                       const std::string& outcome);

// A path written the Linux way ("/srv/ftp") is the same path on drive C: ("C:/srv/ftp"), the
// root of the host; anything else is returned as it is.
std::string DriveFormPath(const std::string& path);

// A value as a back end hands it over: Text for a text, Number for a number or a switch.
struct SettingValue {
  std::string Text;
  std::int64_t Number = 0;
};

// A user being loaded or saved, with the server whose groups its memberships name.
struct UserSlot {
  runtime::Server& Server;
  model::UserNode& User;
};

template <typename Target>
struct StoredSetting {
  const char* Name = "";
  SettingKind Kind = SettingKind::Text;
  SettingScope Scope = SettingScope::Stored;
  // In its written form. With MissingBelowMainFolder it follows the main folder.
  const char* Missing = "";
  bool MissingBelowMainFolder = false;
  // Numbers: a value outside [Low, High] becomes Fallback (switches: any non-zero is on).
  std::int64_t Low = 0;
  std::int64_t High = 0;
  std::int64_t Fallback = 0;
  // Texts: one holding a byte below 0x20, or one that Accepts (when set) refuses, becomes
  // TextFallback; only the first is reported, as Note says (Path: both). A Path text is read
  // through DriveFormPath first.
  bool (*Accepts)(const std::string&) = nullptr;
  const char* TextFallback = "";
  BadValueNote Note = BadValueNote::Silent;
  // Puts a checked value into its field; false when the field refused it (reported as Note
  // says). Take gives the value as held.
  bool (*Put)(Target&, const SettingValue&) = nullptr;
  SettingValue (*Take)(Target&) = nullptr;
};

using GeneralSetting = StoredSetting<runtime::Server>;
using UserSetting = StoredSetting<UserSlot>;

// The general and log options, in the order in which both back ends read and write them.
std::span<const GeneralSetting> GeneralSettings();
// A user's settings, Login first, in the order in which both back ends read and write them.
std::span<const UserSetting> UserSettings();
const GeneralSetting& DataLocationSetting();

// The value taken when the setting is not stored.
template <typename Target>
SettingValue MissingValue(const StoredSetting<Target>& setting, const std::string& mainFolder);
// Checks `stored` (the missing value when empty) and puts it into its field. Returns the
// message for a reported bad value, or "".
template <typename Target>
std::string LoadSetting(const StoredSetting<Target>& setting, Target& target,
                        const std::string& mainFolder, const std::optional<SettingValue>& stored);
// The data file's text forms: numbers in decimal, switches "1" / "0", texts as held. A
// number is read as its leading decimal, saturated, so it is never wrapped into range.
template <typename Target>
SettingValue ValueFromText(const StoredSetting<Target>& setting, const std::string& text);
template <typename Target>
std::string ValueToText(const StoredSetting<Target>& setting, const SettingValue& value);

// Every user setting but Login from `lookup` (a stored value, or empty when missing); bad
// values are logged. A password or a start path that cannot be kept leaves the user disabled
// (without a password, or kept in the fallback path); a start path is also reported with
// `section`, the data file's section or the registry key the user was read from.
template <typename Lookup>
void LoadUserSettings(runtime::Server& server, model::UserNode& user, const std::string& section,
                      Lookup lookup) {
  UserSlot slot{server, user};
  bool shut = false;
  for (const UserSetting& setting : UserSettings()) {
    if (setting.Scope != SettingScope::Stored) continue;
    std::optional<SettingValue> stored = lookup(setting);
    std::string message = LoadSetting(setting, slot, server.MainFolder, stored);
    if (message.empty()) continue;
    if (setting.Note == BadValueNote::Path) {
      SettingValue written = stored ? *stored : MissingValue(setting, server.MainFolder);
      ReportUnkeptValue(server, {section, setting.Name}, written.Text,
                        "the user " + user.Login + " is disabled");
    } else {
      LogMessage(server, message);
    }
    shut = shut || setting.Note == BadValueNote::Secret || setting.Note == BadValueNote::Path;
  }
  if (shut) user.Disabled = true;
}

// ---- stored lists, groups and users: each bad entry is logged and skipped ----

// The paths of links, virtual paths and directory rights are read through DriveFormPath; an
// entry that is still refused is also reported with its place (ReportUnkeptValue).
void LoadServerIPAccess(runtime::Server& server, const std::string& entry);
// The entry's '\' become '/' (also in its messages).
void LoadLink(runtime::Server& server, std::string entry, const StoredPlace& place = {});
void LoadVirtPath(runtime::Server& server, std::string entry, const StoredPlace& place = {});
void LoadIPAccess(runtime::Server& server, model::AccessHolder& holder, const std::string& entry);
void LoadDirAccess(runtime::Server& server, model::AccessHolder& holder, const std::string& entry,
                   const StoredPlace& place = {});
// The listed record, with empty lists and memberships, or null after the refusal's message.
model::GroupNode* LoadGroup(runtime::Server& server, const std::string& name);
model::UserNode* LoadUser(runtime::Server& server, const std::string& login);

// Whether both back ends keep this group name or login exactly as it is: the data file as a
// value, the registry store as a key name. The administration refuses any other at ADD and
// SET, so that no record is accepted that the next start would not find.
bool StoresCanKeepName(const std::string& name);

// The stored form of one directory right: the rights in decimal, '|', the normalised path.
std::string DirAccessEntryText(const std::string& path, model::RightsValue rights);

}  // namespace settings
