#include "settings/data_file.h"

#include <optional>
#include <string_view>
#include <vector>

#include "model/helpers.h"
#include "model/ip_access.h"
#include "model/link_entries.h"
#include "platform/errors.h"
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

template <typename Target>
std::optional<SettingValue> Stored(const ProfileFile& file, const std::string& section,
                                   const StoredSetting<Target>& setting) {
  std::optional<std::string> text = file.Get(section, setting.Name);
  if (!text) return std::nullopt;
  return ValueFromText(setting, *text);
}

// Hands each entry of a numbered list to `load`, up to the first missing or empty number.
template <typename Load>
void ReadList(const ProfileFile& file, const std::string& section, const char* prefix,
              Load load) {
  for (unsigned n = 1;; ++n) {
    std::string entry = file.Get(section, Numbered(prefix, n), "");
    if (entry.empty()) return;
    load(entry);
  }
}

void ReadHolderLists(Server& server, const ProfileFile& file, const std::string& section,
                     model::AccessHolder& holder) {
  ReadList(file, section, kIPAccessPrefix,
           [&](const std::string& entry) { LoadIPAccess(server, holder, entry); });
  ReadList(file, section, kDirAccessPrefix,
           [&](const std::string& entry) { LoadDirAccess(server, holder, entry); });
}

// The document being built; a key that cannot be set is logged and left out.
class DocumentWriter {
 public:
  explicit DocumentWriter(Server& server) : server_(server) {}

  void Put(const std::string& section, const std::string& key, const std::string& value,
           const char* failure) {
    if (file_.Set(section, key, value)) return;
    LogMessage(server_, failure + model::IntToStr(long{platform::ErrorInvalidParameter}));
  }

  template <typename Text>
  void PutList(const std::string& section, const char* prefix, unsigned count, Text text,
               const char* failure) {
    for (unsigned n = 1; n <= count; ++n) Put(section, Numbered(prefix, n), text(n), failure);
  }

  const ProfileFile& File() const { return file_; }

 private:
  Server& server_;
  ProfileFile file_;
};

template <typename Tree, typename Text>
void PutTree(DocumentWriter& writer, const char* prefix, const Tree& tree, Text text) {
  writer.PutList(kGeneralSection, prefix, static_cast<unsigned>(tree.Count()),
                 [&](unsigned n) {
                   std::string location;
                   const auto* node = tree.GetByIndex(static_cast<std::int32_t>(n - 1), location);
                   return text(location, *node);
                 },
                 kGeneralListsFailure);
}

void PutHolderLists(DocumentWriter& writer, const std::string& section,
                    const model::AccessHolder& holder, const char* ipFailure) {
  writer.PutList(section, kIPAccessPrefix, holder.IPAccessCount(),
                 [&](unsigned n) { return model::IPAccessEntryText(holder.IPAccess[n - 1]); },
                 ipFailure);
  writer.PutList(section, kDirAccessPrefix, holder.DirAccessCount(),
                 [&](unsigned n) {
                   std::string path;
                   model::RightsValue rights = 0;
                   holder.GetDirAccess(n, path, rights);
                   return DirAccessEntryText(path, rights);
                 },
                 kDirAccessFailure);
}

void PutGeneralSection(DocumentWriter& writer, Server& server) {
  for (const GeneralSetting& setting : GeneralSettings()) {
    writer.Put(kGeneralSection, setting.Name, ValueToText(setting, setting.Take(server)),
               kGeneralOptionsFailure);
  }
  writer.PutList(kGeneralSection, kIPAccessPrefix, static_cast<unsigned>(server.IPAccess.size()),
                 [&](unsigned n) { return model::IPAccessEntryText(server.IPAccess[n - 1]); },
                 kGeneralListsFailure);
  PutTree(writer, kLinkPrefix, server.Links, model::LinkEntryText);
  PutTree(writer, kVirtPathPrefix, server.VirtPaths, model::VirtPathEntryText);
}

// Listed groups only, numbered without gaps: one deleted while held is not stored.
void PutGroupSections(DocumentWriter& writer, Server& server) {
  unsigned n = 0;
  for (const model::GroupNode& group : server.Groups) {
    if (!group.Present) continue;
    std::string section = Numbered(kGroupSection, ++n);
    writer.Put(section, kGroupNameKey, group.Name, kGroupOptionsFailure);
    PutHolderLists(writer, section, group, kGroupIPAccessFailure);
  }
}

void PutUserSections(DocumentWriter& writer, Server& server) {
  unsigned n = 0;
  for (model::UserNode& user : server.Users) {
    if (!user.Present) continue;
    std::string section = Numbered(kUserSection, ++n);
    UserSlot slot{server, user};
    for (const UserSetting& setting : UserSettings()) {
      writer.Put(section, setting.Name, ValueToText(setting, setting.Take(slot)),
                 kUserOptionsFailure);
    }
    PutHolderLists(writer, section, user, kUserIPAccessFailure);
  }
}

}  // namespace

bool LoadFromDataFile(Server& server, const std::string& fileName) {
  ProfileFile file;
  if (!file.Load(DataFilePath(server, fileName))) {
    long error = platform::LastError();
    server.Options.Log->Open();
    LogFailureMessage(server, "Failed to open data file. Error " + model::IntToStr(error));
    return false;
  }
  EmptyModel(server);
  ReadGeneralSection(server, file);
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
    std::string message =
        LoadSetting(setting, server, server.MainFolder, Stored(file, kGeneralSection, setting));
    if (!message.empty()) messages.push_back(message);
    if (std::string_view(setting.Name) == "LogFile") server.Options.Log->Open();
  }
  for (const std::string& message : messages) LogMessage(server, message);
  ReadList(file, kGeneralSection, kIPAccessPrefix,
           [&](const std::string& entry) { LoadServerIPAccess(server, entry); });
  ReadList(file, kGeneralSection, kLinkPrefix,
           [&](const std::string& entry) { LoadLink(server, entry); });
  ReadList(file, kGeneralSection, kVirtPathPrefix,
           [&](const std::string& entry) { LoadVirtPath(server, entry); });
  return true;
}

// A refused name skips its section only; the groups end at the first missing or empty name.
bool ReadGroupSections(Server& server, const ProfileFile& file) {
  for (unsigned n = 1;; ++n) {
    std::string section = Numbered(kGroupSection, n);
    std::string name = file.Get(section, kGroupNameKey, "");
    if (name.empty()) return true;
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
    if (!user) continue;
    LoadUserSettings(server, *user,
                     [&](const UserSetting& setting) { return Stored(file, section, setting); });
    ReadHolderLists(server, file, section, *user);
  }
}

bool SaveToDataFile(Server& server, const std::string& fileName) {
  DocumentWriter writer(server);
  PutGeneralSection(writer, server);
  PutGroupSections(writer, server);
  PutUserSections(writer, server);
  if (!writer.File().Save(DataFilePath(server, fileName))) {
    LogDataFileWriteFailure(server);
    return false;
  }
  LogMessage(server, "All data was successfully saved to data file");
  return true;
}

}  // namespace settings
