#pragma once
// The settings as a save writes them: every stored value and list entry in its written form,
// copied from the model while ModelLock is held, so that the back ends write the copy after
// the lock is released. A save of thousands of users or links takes the disk's time (whole
// seconds for the registry store); the model's copy takes milliseconds, and only that long do
// FTP sessions and the administration wait for the lock.

#include <string>
#include <vector>

#include "runtime/server.h"
#include "settings/settings_store.h"

namespace settings {

// A listed group (no settings but its name) or user (every UserSettings() value, in order).
struct SavedRecord {
  std::string Name;  // the group's name or the user's login
  std::vector<SettingValue> Settings;
  std::vector<std::string> IPAccess;   // entry texts, in entry order
  std::vector<std::string> DirAccess;  // DirAccessEntryText, in entry order
};

struct SavedModel {
  std::vector<SettingValue> General;  // every GeneralSettings() value, in order
  std::vector<std::string> IPAccess;  // the server-wide list's entry texts
  std::vector<std::string> Links;
  std::vector<std::string> VirtPaths;
  // Listed records only, in list order: one deleted while a session holds it is not stored.
  std::vector<SavedRecord> Groups;
  std::vector<SavedRecord> Users;
};

// The caller holds ModelLock.
SavedModel CopyForSave(runtime::Server& server);
// The copied value of one of GeneralSettings().
const SettingValue& SavedGeneralValue(const SavedModel& saved, const GeneralSetting& setting);

}  // namespace settings
