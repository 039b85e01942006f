#pragma once
// The data file back end (DataLocation 0): every stored setting in the ini file below the
// main folder. Section "General" holds the options and the server-wide lists, "Group_n" and
// "User_n" one listed group or user each; nothing counts entries, so a list ends at its first
// missing or empty number. A save builds the whole document from the model's copy and puts it
// in place of the old file at once, so a failed save leaves the old file as it was. A load's
// caller holds ModelLock; a save's needs no lock.

#include <string>

#include "platform/profile_file.h"
#include "runtime/server.h"
#include "settings/saved_model.h"

namespace settings {

// False, with the model untouched, only when the file cannot be read.
bool LoadFromDataFile(runtime::Server& server, const std::string& fileName);
// The three steps of a load, in this order, on the emptied model; each returns true.
bool ReadGeneralSection(runtime::Server& server, const platform::ProfileFile& file);
bool ReadGroupSections(runtime::Server& server, const platform::ProfileFile& file);
bool ReadUserSections(runtime::Server& server, const platform::ProfileFile& file);
// False when the old file cannot be replaced. `server` serves for the log and the main folder.
bool SaveToDataFile(runtime::Server& server, const SavedModel& saved,
                    const std::string& fileName);

}  // namespace settings
