/*
 * Carries the settings between the ini document and the model. A load reads the file into a
 * ProfileFile, empties the model and fills it section by section; a save goes the other way,
 * gathering the keys of a SavedModel in a DocumentWriter and writing the file once at the end.
 * Both directions use the same settings tables, section names and list prefixes, so a key renamed
 * or renumbered on one side is not found by the other. Trouble with a single key or entry does not
 * stop either of them.
 */
#include "settings/data_file.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/helpers.h"
#include "platform/errors.h"
#include "settings/saved_model.h"
#include "settings/settings_store.h"

namespace settings {

namespace {

using platform::ProfileFile;
using runtime::Server;

// Failures of single keys while the document is built; the save goes on after each.
constexpr const char* kGeneralOptionsFailure =
    "Error occured while writing general options to the data file. Error ";
constexpr const char* kGeneralListsFailure =
    "Error occured while writing general IP access patterns to the data file. Error ";
constexpr const char* kGroupOptionsFailure =
    "Error occured while writing group options to the data file. Error ";
constexpr const char* kGroupIPAccessFailure =
    "Error occured while writing group IP access patterns to the data file. Error ";
// Also a user's directory rights.
constexpr const char* kDirAccessFailure =
    "Error occured while writing group directory access paths to the data file. Error ";
constexpr const char* kUserOptionsFailure =
    "Error occured while writing user options to the data file. Error ";
constexpr const char* kUserIPAccessFailure =
    "Error occured while writing user IP access patterns to the data file. Error ";

// Keeps a missing key apart from an empty one: the first gives nullopt, the second still goes
// through ValueFromText with an empty text.
template <typename Target>
std::optional<SettingValue> Stored(const ProfileFile& file, const std::string& section,
                                   const StoredSetting<Target>& setting) {
  std::optional<std::string> text = file.Get(section, setting.Name);
  if (!text) return std::nullopt;
  return ValueFromText(setting, *text);
}

// Hands each entry of a numbered list, with its place, to `load`, up to the first missing or
// empty number.
template <typename Load>
void ReadList(const ProfileFile& file, const std::string& section, const char* prefix,
              Load load) {
  // With numbers 1, 2 and 4 in the file, n = 3 reads as empty and the list ends there; entry 4 is
  // not looked at.
  for (unsigned n = 1;; ++n) {
    StoredPlace place{section, Numbered(prefix, n)};
    std::string entry = file.Get(section, place.Key, "");
    if (entry.empty()) return;
    load(entry, place);
  }
}

// Serves groups and users alike through their common AccessHolder. Only a directory right is
// loaded together with the place it was read from.
void ReadHolderLists(Server& server, const ProfileFile& file, const std::string& section,
                     model::AccessHolder& holder) {
  ReadList(file, section, kIPAccessPrefix, [&](const std::string& entry, const StoredPlace&) {
    LoadIPAccess(server, holder, entry);
  });
  ReadList(file, section, kDirAccessPrefix,
           [&](const std::string& entry, const StoredPlace& place) {
             LoadDirAccess(server, holder, entry, place);
           });
}

// The document being built; a key that cannot be set is logged and left out.
class DocumentWriter {
 public:
  explicit DocumentWriter(Server& server) : server_(server) {}

  void Put(const std::string& section, const std::string& key, const std::string& value,
           const char* failure) {
    if (file_.Set(section, key, value)) return;
    // Set tells only that it failed, not why, so the message carries a fixed error code.
    LogMessage(server_, failure + model::IntToStr(long{platform::ErrorInvalidParameter}));
  }

  // `text` is called with the number from 1 up, the same count that ReadList follows; a count of 0
  // writes nothing.
  template <typename Text>
  void PutList(const std::string& section, const char* prefix, unsigned count, Text text,
               const char* failure) {
    for (unsigned n = 1; n <= count; ++n) Put(section, Numbered(prefix, n), text(n), failure);
  }

  const ProfileFile& File() const { return file_; }

 private:
  Server& server_;
  // Not filled from the old file, so a group, user or list entry that the model no longer has is
  // gone after the save.
  ProfileFile file_;
};

// List numbers start at 1 and the vector at 0: number 1 takes texts[0], number 3 takes texts[2].
void PutTexts(DocumentWriter& writer, const std::string& section, const char* prefix,
              const std::vector<std::string>& texts, const char* failure) {
  writer.PutList(section, prefix, static_cast<unsigned>(texts.size()),
                 [&](unsigned n) { return texts[n - 1]; }, failure);
}

void PutHolderLists(DocumentWriter& writer, const std::string& section,
                    const SavedRecord& record, const char* ipFailure) {
  PutTexts(writer, section, kIPAccessPrefix, record.IPAccess, ipFailure);
  PutTexts(writer, section, kDirAccessPrefix, record.DirAccess, kDirAccessFailure);
}

void PutGeneralSection(DocumentWriter& writer, const SavedModel& saved) {
  std::span<const GeneralSetting> settings = GeneralSettings();
  // saved.General runs parallel to the settings table: value i belongs to setting i, so both must
  // keep the same order and length.
  for (std::size_t i = 0; i < settings.size(); ++i) {
    writer.Put(kGeneralSection, settings[i].Name, ValueToText(settings[i], saved.General[i]),
               kGeneralOptionsFailure);
  }
  PutTexts(writer, kGeneralSection, kIPAccessPrefix, saved.IPAccess, kGeneralListsFailure);
  PutTexts(writer, kGeneralSection, kLinkPrefix, saved.Links, kGeneralListsFailure);
  PutTexts(writer, kGeneralSection, kVirtPathPrefix, saved.VirtPaths, kGeneralListsFailure);
}

// Numbered without gaps.
void PutGroupSections(DocumentWriter& writer, const SavedModel& saved) {
  unsigned n = 0;
  for (const SavedRecord& group : saved.Groups) {
    // The first group gets number 1, where ReadGroupSections begins. The numbers follow the order
    // of the saved copy, so a group's section can change from one save to the next.
    std::string section = Numbered(kGroupSection, ++n);
    writer.Put(section, kGroupNameKey, group.Name, kGroupOptionsFailure);
    PutHolderLists(writer, section, group, kGroupIPAccessFailure);
  }
}

// Unlike a group's name, the login is not written apart: ReadUserSections looks for kUserLoginKey,
// which therefore has to be one of the UserSettings.
void PutUserSections(DocumentWriter& writer, const SavedModel& saved) {
  std::span<const UserSetting> settings = UserSettings();
  unsigned n = 0;
  for (const SavedRecord& user : saved.Users) {
    std::string section = Numbered(kUserSection, ++n);
    for (std::size_t i = 0; i < settings.size(); ++i) {
      writer.Put(section, settings[i].Name, ValueToText(settings[i], user.Settings[i]),
                 kUserOptionsFailure);
    }
    PutHolderLists(writer, section, user, kUserIPAccessFailure);
  }
}

}  // namespace

bool LoadFromDataFile(Server& server, const std::string& fileName) {
  ProfileFile file;
  if (!file.Load(DataFilePath(server, fileName))) {
    // Taken before the log is opened, since a later system call could replace the error code.
    long error = platform::LastError();
    // No stored log option has been read at this point, so the log is opened with the options in
    // force to take the message.
    server.Options.Log->Open();
    LogFailureMessage(server, "Failed to open data file. Error " + model::IntToStr(error));
    return false;
  }
  // Comes after the file was read, so that an unreadable file does not cost the server its present
  // model.
  EmptyModel(server);
  ReadGeneralSection(server, file);
  // Groups go in before the users, whose memberships name them.
  ReadGroupSections(server, file);
  ReadUserSections(server, file);
  LogMessage(server, "All data was successfully loaded from data file.");
  return true;
}

bool ReadGeneralSection(Server& server, const ProfileFile& file) {
  // Held back until the stored log options are in force, so that they reach the new log.
  std::vector<std::string> messages;
  for (const GeneralSetting& setting : GeneralSettings()) {
    if (setting.Scope != SettingScope::Stored) continue;
    // A key that the file lacks is passed on as nullopt rather than skipped, so LoadSetting sees
    // each stored setting of the table.
    std::string message =
        LoadSetting(setting, server, server.MainFolder, Stored(file, kGeneralSection, setting));
    if (!message.empty()) messages.push_back(message);
    // Reached even when the file has no LogFile key, as the loop follows the table and not the
    // file. Settings that stand before it in the table are loaded by then.
    if (std::string_view(setting.Name) == "LogFile") server.Options.Log->Open();
  }
  for (const std::string& message : messages) LogMessage(server, message);
  ReadList(file, kGeneralSection, kIPAccessPrefix,
           [&](const std::string& entry, const StoredPlace&) { LoadServerIPAccess(server, entry); });
  ReadList(file, kGeneralSection, kLinkPrefix,
           [&](const std::string& entry, const StoredPlace& place) {
             LoadLink(server, entry, place);
           });
  ReadList(file, kGeneralSection, kVirtPathPrefix,
           [&](const std::string& entry, const StoredPlace& place) {
             LoadVirtPath(server, entry, place);
           });
  return true;
}

// A refused name skips its section only; the groups end at the first missing or empty name.
bool ReadGroupSections(Server& server, const ProfileFile& file) {
  for (unsigned n = 1;; ++n) {
    std::string section = Numbered(kGroupSection, n);
    std::string name = file.Get(section, kGroupNameKey, "");
    if (name.empty()) return true;
    // A null group has no holder to take the lists, so they are passed over and the next number is
    // tried.
    if (model::GroupNode* group = LoadGroup(server, name)) {
      ReadHolderLists(server, file, section, *group);
    }
  }
}

bool ReadUserSections(Server& server, const ProfileFile& file) {
  for (unsigned n = 1;; ++n) {
    std::string section = Numbered(kUserSection, n);
    std::string login = file.Get(section, kUserLoginKey, "");
    if (login.empty()) return true;
    model::UserNode* user = LoadUser(server, login);
    // Goes on with the next number: a refused login at 2 does not keep the user at 3 from loading.
    if (!user) continue;
    // The lambda fetches each setting from this user's own section when LoadUserSettings asks for
    // it.
    LoadUserSettings(server, *user, section,
                     [&](const UserSetting& setting) { return Stored(file, section, setting); });
    ReadHolderLists(server, file, section, *user);
  }
}

// Works from the copy in `saved`. Keys that could not be set are logged by the writer but do not
// change the result; false comes only from the file's own write.
bool SaveToDataFile(Server& server, const SavedModel& saved, const std::string& fileName) {
  DocumentWriter writer(server);
  PutGeneralSection(writer, saved);
  PutGroupSections(writer, saved);
  PutUserSections(writer, saved);
  if (!writer.File().Save(DataFilePath(server, fileName))) {
    LogDataFileWriteFailure(server);
    return false;
  }
  LogMessage(server, "All data was successfully saved to data file");
  return true;
}

}  // namespace settings
