#include "settings/settings_store.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <type_traits>

#include "model/decimal.h"
#include "model/helpers.h"
#include "model/ip_access.h"
#include "model/link_entries.h"
#include "platform/errors.h"
#include "platform/profile_file.h"
#include "settings/clear_passwords.h"
#include "settings/data_file.h"
#include "settings/registry_store.h"
#include "settings/saved_model.h"

namespace settings {

namespace {

using runtime::Server;
using runtime::ServerOptions;
using model::UserNode;

// Upper limit of the speed, count and timeout rows. A larger stored number is not clamped but
// replaced by the row's fallback: 3000000000 for MaxUsers becomes 0.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// ---- where the general options live ----

// A stored value into a plain field of a record, and back: texts as they are, numbers and
// switches through the value's number.
template <typename Type>
void Assign(Type& field, const SettingValue& value) {
  // The branch is chosen at compile time, since neither assignment would suit both kinds of field.
  // The narrowing cast relies on LoadSetting having run CheckNumber first: a Port of 70000 has
  // already become 21 by the time it gets here.
  if constexpr (std::is_same_v<Type, std::string>) {
    field = value.Text;
  } else {
    field = static_cast<Type>(value.Number);
  }
}

template <typename Type>
SettingValue ValueOf(const Type& field) {
  if constexpr (std::is_same_v<Type, std::string>) {
    return {field, 0};
  } else {
    return {"", static_cast<std::int64_t>(field)};
  }
}

// The member is a template argument, so each option gets a plain function whose address fits the
// table's Put column. It has nothing left to refuse, because LoadSetting checks the value before
// the call.
template <auto Field>
bool PutOption(Server& server, const SettingValue& value) {
  Assign(server.Options.*Field, value);
  return true;
}

template <auto Field>
SettingValue TakeOption(Server& server) {
  return ValueOf(server.Options.*Field);
}

// The log's options are atomics of its own.
template <auto Field>
bool PutLogOption(Server& server, const SettingValue& value) {
  // The log's fields are atomics, so the cast below needs the type they hold, not the type of the
  // field itself. Assign cannot serve here for that reason.
  auto& field = (*server.Options.Log).*Field;
  using Type = typename std::remove_reference_t<decltype(field)>::value_type;
  field = static_cast<Type>(value.Number);
  return true;
}

template <auto Field>
SettingValue TakeLogOption(Server& server) {
  return {"", static_cast<std::int64_t>(((*server.Options.Log).*Field).load())};
}

// A template the log refuses leaves the previous one in force.
bool PutLogFile(Server& server, const SettingValue& value) {
  // The result stays true even when the log keeps its previous template, so a refusal raises no
  // message through LoadSetting.
  server.Options.Log->SetPath(value.Text);
  return true;
}

// A save stores the path the log has in force, so a template it refused at load is not written
// back.
SettingValue TakeLogFile(Server& server) { return {server.Options.Log->GetPath(), 0}; }

// Below the high port, which is read first; so the passive range never turns over.
bool PutLowPasvPort(Server& server, const SettingValue& value) {
  ServerOptions& options = server.Options;
  std::int64_t low = value.Number;
  // Equal ports are accepted as a range of one. With a high port of 50000, a stored 60000 becomes
  // 49999; an out-of-range value arrives as the fallback 0 and becomes 49999 too. A high port of 1
  // has no port below it, so the low port is then 1 as well.
  if (low < 1 || low > options.HighPasvPort) {
    low = options.HighPasvPort == 1 ? 1 : options.HighPasvPort - 1;
  }
  options.LowPasvPort = static_cast<std::uint16_t>(low);
  // Kept one below the low port: a range from 1024 starts with 1023 here, and one from 1 starts
  // with 0. The two fields must be set together, or the next port would still belong to the old
  // range.
  options.NextPasvPort = static_cast<std::uint16_t>(options.LowPasvPort - 1);
  return true;
}

// Only the length counts: "rw-r--r--" passes, while a shorter mask is replaced by the row's
// fallback.
bool IsNineCharacters(const std::string& text) { return text.size() == 9; }
bool IsAddress(const std::string& text) { return model::IsValidIPAddress(text, false); }
bool IsAddressOrEmpty(const std::string& text) { return model::IsValidIPAddress(text, true); }

// ---- where a user's settings live ----

template <auto Field>
bool PutUser(UserSlot& slot, const SettingValue& value) {
  Assign(slot.User.*Field, value);
  return true;
}

template <auto Field>
SettingValue TakeUser(UserSlot& slot) {
  return ValueOf(slot.User.*Field);
}

// A clear password from an older file waits for its hash (clear_passwords.h); a stored hash is
// kept as it is.
bool PutPassword(UserSlot& slot, const SettingValue& value) {
  if (slot.User.LoadPassword(value.Text)) return true;
  // Drops whatever password the record held before, which matters for a user revived from its
  // unlisted state. The false result makes LoadSetting build the message, which for this row
  // leaves the text out.
  slot.User.Password.clear();
  return false;
}

// Groups are loaded before users, so every membership can be found.
bool PutGroups(UserSlot& slot, const SettingValue& value) {
  // Adds to the memberships the user already has, which is why LoadUser clears them before the
  // settings are put. The slot carries the server just so that the group list can be reached here.
  model::UserAddGroups(slot.User, slot.Server.Groups, value.Text);
  return true;
}

SettingValue TakeGroups(UserSlot& slot) { return {model::UserGroupsString(slot.User), 0}; }

// Rows by kind, so that the tables below read as the columns of the stored settings.
constexpr GeneralSetting OptionText(const char* name, const char* missing,
                                    bool (*accepts)(const std::string&), const char* fallback,
                                    bool (*put)(Server&, const SettingValue&),
                                    SettingValue (*take)(Server&)) {
  // A null `accepts` admits any text without a control byte. `missing` stands in for an absent
  // value and `fallback` for a refused one; they differ for IP, where no entry means an empty text
  // but a bad one gives 127.0.0.1.
  return {.Name = name, .Kind = SettingKind::Text, .Missing = missing, .Accepts = accepts,
          .TextFallback = fallback, .Note = BadValueNote::Logged, .Put = put, .Take = take};
}

template <typename Target>
constexpr StoredSetting<Target> Number(const char* name, const char* missing, std::int64_t low,
                                       std::int64_t high, std::int64_t fallback,
                                       bool (*put)(Target&, const SettingValue&),
                                       SettingValue (*take)(Target&)) {
  // Low and High are both inclusive. The fallback is used without being checked against them,
  // which the LowPasvPort row depends on.
  return {.Name = name, .Kind = SettingKind::Number, .Missing = missing, .Low = low,
          .High = high, .Fallback = fallback, .Put = put, .Take = take};
}

template <typename Target>
constexpr StoredSetting<Target> Switch(const char* name, const char* missing,
                                       bool (*put)(Target&, const SettingValue&),
                                       SettingValue (*take)(Target&)) {
  // No range is given because CheckNumber reduces a switch to 0 or 1 without looking at one.
  return {.Name = name, .Kind = SettingKind::Switch, .Missing = missing, .Put = put,
          .Take = take};
}

// Row order matters in two ways: HighPasvPort must stand before LowPasvPort, whose Put reads it,
// and a saved value is found by its row's index. The DataLocation row must also stay, as
// DataLocationSetting looks for its scope and dereferences the result without testing for the end.
const GeneralSetting kGeneralSettings[] = {
    {.Name = "LogFile", .Kind = SettingKind::Text, .Missing = "\\logs\\log.txt",
     .MissingBelowMainFolder = true, .TextFallback = "\\logs\\log.txt",
     .Note = BadValueNote::Logged, .Put = PutLogFile, .Take = TakeLogFile},
    Number<Server>("LogRotation", "0", runtime::RotationNone, runtime::RotationDaily, 0,
                   PutLogOption<&runtime::ServerLog::LogRotation>,
                   TakeLogOption<&runtime::ServerLog::LogRotation>),
    Number<Server>("LogInfo", "3", 0, 15, 3, PutLogOption<&runtime::ServerLog::LogInfo>,
                   TakeLogOption<&runtime::ServerLog::LogInfo>),
    Switch<Server>("EnableLogging", "1", PutLogOption<&runtime::ServerLog::EnableLogging>,
                   TakeLogOption<&runtime::ServerLog::EnableLogging>),
    {.Name = "DataLocation", .Kind = SettingKind::Number, .Scope = SettingScope::DataFileOnly,
     .Missing = "0", .Low = runtime::DataLocationIniFile, .High = runtime::DataLocationRegistry,
     .Fallback = runtime::DataLocationIniFile, .Put = PutOption<&ServerOptions::DataLocation>,
     .Take = TakeOption<&ServerOptions::DataLocation>},
    OptionText("ListingMask", "rw-rw-rw-", IsNineCharacters, "rw-rw-rw-",
               PutOption<&ServerOptions::ListingMask>, TakeOption<&ServerOptions::ListingMask>),
    OptionText("PasvIP", "", IsAddress, "", PutOption<&ServerOptions::PasvIP>,
               TakeOption<&ServerOptions::PasvIP>),
    OptionText("ServerName", "LocalServer", nullptr, "LocalServer",
               PutOption<&ServerOptions::ServerName>, TakeOption<&ServerOptions::ServerName>),
    OptionText("IP", "", IsAddressOrEmpty, "127.0.0.1", PutOption<&ServerOptions::IP>,
               TakeOption<&ServerOptions::IP>),
    OptionText("SystReply", "UNIX Type: L8", nullptr, "UNIX Type: L8",
               PutOption<&ServerOptions::SystReply>, TakeOption<&ServerOptions::SystReply>),
    Number<Server>("HighPasvPort", "65535", 1, 65535, 65535,
                   PutOption<&ServerOptions::HighPasvPort>,
                   TakeOption<&ServerOptions::HighPasvPort>),
    // Its fallback lies outside the range on purpose: PutLowPasvPort derives the value.
    Number<Server>("LowPasvPort", "1024", 1, 65535, 0, PutLowPasvPort,
                   TakeOption<&ServerOptions::LowPasvPort>),
    Number<Server>("MaxDownSpeed", "0", 0, kInt32Max, 0, PutOption<&ServerOptions::MaxDownSpeed>,
                   TakeOption<&ServerOptions::MaxDownSpeed>),
    Number<Server>("MaxUpSpeed", "0", 0, kInt32Max, 0, PutOption<&ServerOptions::MaxUpSpeed>,
                   TakeOption<&ServerOptions::MaxUpSpeed>),
    Number<Server>("MaxUsers", "0", 0, kInt32Max, 0, PutOption<&ServerOptions::MaxUsers>,
                   TakeOption<&ServerOptions::MaxUsers>),
    Number<Server>("Port", "21", 1, 65535, 21, PutOption<&ServerOptions::Port>,
                   TakeOption<&ServerOptions::Port>),
    Number<Server>("SessionTimeOut", "1", 0, kInt32Max, 1,
                   PutOption<&ServerOptions::SessionTimeOut>,
                   TakeOption<&ServerOptions::SessionTimeOut>),
    Switch<Server>("AutoStart", "1", PutOption<&ServerOptions::AutoStart>,
                   TakeOption<&ServerOptions::AutoStart>),
    Switch<Server>("AllowPasv", "1", PutOption<&ServerOptions::AllowPasv>,
                   TakeOption<&ServerOptions::AllowPasv>),
    Switch<Server>("AllowAnonymous", "0", PutOption<&ServerOptions::AllowAnonymous>,
                   TakeOption<&ServerOptions::AllowAnonymous>),
};

const UserSetting kUserSettings[] = {
    {.Name = "Login", .Scope = SettingScope::Identity, .Take = TakeUser<&UserNode::Login>},
    {.Name = "StartPath", .Missing = "C:/", .Accepts = model::IsExistingDirectoryPath,
     .TextFallback = "C:/", .Note = BadValueNote::Path, .Put = PutUser<&UserNode::StartPath>,
     .Take = TakeUser<&UserNode::StartPath>},
    {.Name = "Password", .Note = BadValueNote::Secret, .Put = PutPassword,
     .Take = TakeUser<&UserNode::Password>},
    {.Name = "Groups", .Put = PutGroups, .Take = TakeGroups},
    Number<UserSlot>("MaxDownSpeed", "0", 0, kInt32Max, 0, PutUser<&UserNode::MaxDownSpeed>,
                     TakeUser<&UserNode::MaxDownSpeed>),
    Number<UserSlot>("MaxUpSpeed", "0", 0, kInt32Max, 0, PutUser<&UserNode::MaxUpSpeed>,
                     TakeUser<&UserNode::MaxUpSpeed>),
    Number<UserSlot>("MaxUsers", "0", 0, kInt32Max, 0, PutUser<&UserNode::MaxUsers>,
                     TakeUser<&UserNode::MaxUsers>),
    Number<UserSlot>("MaxUsersPerIP", "0", 0, kInt32Max, 0, PutUser<&UserNode::MaxUsersPerIP>,
                     TakeUser<&UserNode::MaxUsersPerIP>),
    Number<UserSlot>("SessionTimeOut", "0", 0, kInt32Max, 0, PutUser<&UserNode::SessionTimeOut>,
                     TakeUser<&UserNode::SessionTimeOut>),
    Number<UserSlot>("IdleTimeOut", "0", 0, kInt32Max, 0, PutUser<&UserNode::IdleTimeOut>,
                     TakeUser<&UserNode::IdleTimeOut>),
    Switch<UserSlot>("Disabled", "1", PutUser<&UserNode::Disabled>,
                     TakeUser<&UserNode::Disabled>),
    Switch<UserSlot>("HideHidden", "1", PutUser<&UserNode::HideHidden>,
                     TakeUser<&UserNode::HideHidden>),
    Switch<UserSlot>("LockInStartPath", "1", PutUser<&UserNode::LockInStartPath>,
                     TakeUser<&UserNode::LockInStartPath>),
    Switch<UserSlot>("LoginCaseSensitive", "0", PutUser<&UserNode::LoginCaseSensitive>,
                     TakeUser<&UserNode::LoginCaseSensitive>),
};

template <typename Target>
std::string BadValueMessage(const StoredSetting<Target>& setting, const std::string& text) {
  switch (setting.Note) {
    case BadValueNote::Logged:
    case BadValueNote::Path: return std::string(setting.Name) + " (" + text + ") is incorrect.";
    case BadValueNote::Secret: return std::string(setting.Name) + " is incorrect.";
    default: return {};
  }
}

// A replaced text is reported only for a byte below 0x20, or for a path that was stored: the
// other checks correct silently. A path that is not stored takes its fallback without a word.
template <typename Target>
bool CheckText(const StoredSetting<Target>& setting, const std::string& mainFolder, bool stored,
               SettingValue& value) {
  if (setting.Note == BadValueNote::Path && stored) value.Text = DriveFormPath(value.Text);
  bool control = model::HasControlByte(value.Text);
  bool refused = control || (setting.Accepts && !setting.Accepts(value.Text));
  std::string fallback = (setting.MissingBelowMainFolder ? mainFolder : "") + setting.TextFallback;
  // The fallback itself stored (as every save of a user without a start path writes it) is
  // taken as it was written.
  bool unkeptPath = refused && stored && setting.Note == BadValueNote::Path &&
                    value.Text != fallback;
  if (refused) value.Text = fallback;
  return !(control || unkeptPath);
}

template <typename Target>
void CheckNumber(const StoredSetting<Target>& setting, SettingValue& value) {
  if (setting.Kind == SettingKind::Switch) {
    // Any nonzero number counts as on, so a stored 5 or -1 becomes 1.
    value.Number = value.Number != 0 ? 1 : 0;
  } else if (value.Number < setting.Low || value.Number > setting.High) {
    value.Number = setting.Fallback;
  }
}

}  // namespace

// Builds names such as "Link3" from the prefix "Link" and 3.
std::string Numbered(const char* prefix, unsigned n) { return prefix + model::IntToStr(n); }

std::string DataFilePath(const Server& server, const std::string& fileName) {
  return server.MainFolder + "\\" + fileName;
}

void LogMessage(Server& server, const std::string& text) {
  server.Options.Log->Write(0, runtime::LogGeneral, text);
}

void LogFailureMessage(Server& server, const std::string& text) {
  server.Options.Log->WriteServerState(text);
}

void ReportUnkeptValue(Server& server, const StoredPlace& place, const std::string& value,
                       const std::string& outcome) {
  if (place.Section.empty()) return;
  LogFailureMessage(server, "Section " + place.Section + ", key " + place.Key + ": the value (" +
                                value + ") cannot be kept; " + outcome + ".");
}

std::string DriveFormPath(const std::string& path) {
  return !path.empty() && path.front() == '/' ? "C:" + path : path;
}

// Either save replaces the whole file at once, so it fails where a save first starts the file
// afresh, and with that step's message.
void LogDataFileWriteFailure(Server& server) {
  // The error code is fetched while the message is being built, before the log is written to.
  // Callers should come here straight after the failed save, because another system call in
  // between could replace the code.
  LogFailureMessage(server, "Failed to open initialization file for writing. Error " +
                                model::IntToStr(platform::LastError()));
}

// The span covers a static table, so references to its rows stay valid as long as the program
// runs.
std::span<const GeneralSetting> GeneralSettings() { return kGeneralSettings; }
std::span<const UserSetting> UserSettings() { return kUserSettings; }

const GeneralSetting& DataLocationSetting() {
  return *std::find_if(std::begin(kGeneralSettings), std::end(kGeneralSettings),
                       [](const GeneralSetting& setting) {
                         return setting.Scope == SettingScope::DataFileOnly;
                       });
}

template <typename Target>
SettingValue MissingValue(const StoredSetting<Target>& setting, const std::string& mainFolder) {
  // Numbers and switches keep their default as text in the row too, so "65535" for HighPasvPort
  // goes through the same conversion as a value from the data file.
  if (setting.Kind != SettingKind::Text) return {"", model::LeadingDecimal(setting.Missing)};
  return {(setting.MissingBelowMainFolder ? mainFolder : "") + setting.Missing, 0};
}

template <typename Target>
std::string LoadSetting(const StoredSetting<Target>& setting, Target& target,
                        const std::string& mainFolder, const std::optional<SettingValue>& stored) {
  SettingValue value = stored ? *stored : MissingValue(setting, mainFolder);
  std::string message;
  if (setting.Kind == SettingKind::Text) {
    // The text as found (or as defaulted), before the check replaces it.
    std::string found = value.Text;
    if (!CheckText(setting, mainFolder, stored.has_value(), value)) {
      message = BadValueMessage(setting, found);
    }
  } else {
    CheckNumber(setting, value);
  }
  if (!setting.Put(target, value) && message.empty()) {
    message = BadValueMessage(setting, value.Text);
  }
  return message;
}

template <typename Target>
SettingValue ValueFromText(const StoredSetting<Target>& setting, const std::string& text) {
  if (setting.Kind == SettingKind::Text) return {text, 0};
  return {"", model::LeadingDecimal(text)};
}

// Counterpart of ValueFromText for the data file: a Port held as the number 21 is written as "21",
// and texts pass through unchanged.
template <typename Target>
std::string ValueToText(const StoredSetting<Target>& setting, const SettingValue& value) {
  switch (setting.Kind) {
    case SettingKind::Text: return value.Text;
    case SettingKind::Switch: return model::BoolToStr(value.Number != 0);
    default: return model::IntToStr(value.Number);
  }
}

// The template bodies are visible only here, so other source files can link only against the
// instantiations listed. A new kind of target needs its own lines.
template SettingValue MissingValue(const GeneralSetting&, const std::string&);
template SettingValue MissingValue(const UserSetting&, const std::string&);
template std::string LoadSetting(const GeneralSetting&, Server&, const std::string&,
                                 const std::optional<SettingValue>&);
template std::string LoadSetting(const UserSetting&, UserSlot&, const std::string&,
                                 const std::optional<SettingValue>&);
template SettingValue ValueFromText(const GeneralSetting&, const std::string&);
template SettingValue ValueFromText(const UserSetting&, const std::string&);
template std::string ValueToText(const GeneralSetting&, const SettingValue&);
template std::string ValueToText(const UserSetting&, const SettingValue&);

// ---- emptying and the stored lists ----

void EmptyModel(Server& server) {
  server.IPAccess.clear();
  server.Links.Clear();
  server.VirtPaths.Clear();
  // Users first: their memberships point at groups about to go.
  std::erase_if(server.Users, [](const UserNode& user) { return user.RefCount <= 0; });
  for (UserNode& user : server.Users) {
    user.Present = false;
    // A user still held by a session survives the erase above, but must let go of its groups
    // before the unreferenced ones are erased below, or it would keep pointers to freed nodes.
    user.Groups.clear();
  }
  std::erase_if(server.Groups, [](const model::GroupNode& group) { return group.RefCount <= 0; });
  for (model::GroupNode& group : server.Groups) group.Present = false;
  // The counts cover listed records only. If one of three users is still in a session, its node
  // remains in the list with Present false while the count is 0.
  server.UserCount = 0;
  server.GroupCount = 0;
}

void LoadServerIPAccess(Server& server, const std::string& entry) {
  model::IPAccessNode node;
  if (model::ParseIPAccessEntry(entry, node)) {
    server.IPAccess.push_back(node);
  } else {
    LogMessage(server, "IP pattern (" + entry + ") is incorrect.");
  }
}

namespace {

// The location and the destination of "flag|name|location|destination" through DriveFormPath;
// the fields after them are kept as they are.
std::string TreeEntryInDriveForm(const std::string& entry) {
  std::string result;
  std::size_t start = 0;
  for (int field = 0;; ++field) {
    std::size_t bar = entry.find('|', start);
    std::string text = entry.substr(start, bar == std::string::npos ? bar : bar - start);
    result += field == 2 || field == 3 ? DriveFormPath(text) : text;
    if (bar == std::string::npos) return result;
    result += '|';
    start = bar + 1;
  }
}

template <typename Node>
void LoadTreeEntry(Server& server, model::PathTree<Node>& tree, std::string entry,
                   const StoredPlace& place, bool (*parse)(std::string&, std::string&, Node&),
                   const std::string& syntaxMessage, const std::string& memoryMessage) {
  const std::string written = entry;
  entry = TreeEntryInDriveForm(entry);
  std::string location;
  Node node;
  if (!parse(entry, location, node)) {
    LogMessage(server, syntaxMessage + entry + ") is incorrect.");
    ReportUnkeptValue(server, place, written, "the entry is left out");
  } else if (tree.Insert(location, node) < 0) {
    LogMessage(server, memoryMessage + entry + ") into memory.");
    ReportUnkeptValue(server, place, written, "the entry is left out");
  }
}

}  // namespace

void LoadLink(Server& server, std::string entry, const StoredPlace& place) {
  LoadTreeEntry(server, server.Links, std::move(entry), place, model::ParseLinkEntry,
                "Link syntax (", "Could not read Link (");
}

void LoadVirtPath(Server& server, std::string entry, const StoredPlace& place) {
  LoadTreeEntry(server, server.VirtPaths, std::move(entry), place, model::ParseVirtPathEntry,
                "Virtual path syntax (", "Could not read Virtual Path (");
}

// Serves groups and users alike, whereas LoadServerIPAccess fills the server-wide list, which
// belongs to no holder. The mask and flag are outputs of the call that nothing here needs.
void LoadIPAccess(Server& server, model::AccessHolder& holder, const std::string& entry) {
  std::string mask;
  bool allow = false;
  if (!holder.AddIPAccess(entry, mask, allow)) {
    LogMessage(server, "IP pattern (" + entry + ") is incorrect.");
  }
}

void LoadDirAccess(Server& server, model::AccessHolder& holder, const std::string& entry,
                   const StoredPlace& place) {
  std::int32_t position = 0;
  std::string path;
  model::RightsValue rights = 0;
  // "rights|path": only the path is in drive form.
  std::size_t bar = entry.find('|');
  std::string read = bar == std::string::npos
                         ? entry
                         : entry.substr(0, bar + 1) + DriveFormPath(entry.substr(bar + 1));
  if (holder.AddDirAccess(position, read, path, rights) != model::AccessHolder::AddDirDone) {
    LogMessage(server, "Directory path (" + read +
                           ") is incorrect either generally or according to the previous ones.");
    ReportUnkeptValue(server, place, entry, "the entry is left out");
  }
}

// A record revived from its unlisted state takes exactly what is stored.
model::GroupNode* LoadGroup(Server& server, const std::string& name) {
  std::int32_t position = 0;
  model::GroupNode* group = server.AddGroup(name, position);
  if (!group) {
    LogMessage(server, "Group name (" + name +
                           ") is incorrect either generally or according to the previous ones.");
    return nullptr;
  }
  group->IPAccess.clear();
  group->DirAccess.Clear();
  return group;
}

UserNode* LoadUser(Server& server, const std::string& login) {
  std::int32_t position = 0;
  UserNode* user = server.AddUser(login, position);
  if (!user) {
    LogMessage(server, "User login (" + login +
                           ") is incorrect either generally or according to the previous ones.");
    return nullptr;
  }
  // AddUser can hand back a record that a session kept alive through EmptyModel, with its old
  // lists still in place. Without the clearing, stored entries would be added to the old ones.
  user->IPAccess.clear();
  user->DirAccess.Clear();
  user->Groups.clear();
  return user;
}

bool StoresCanKeepName(const std::string& name) {
  std::string keyName = KeyNameOf(name);
  if (!IsSingleKeyName(keyName) || NameOfKey(keyName) != name) return false;
  platform::ProfileFile file;
  return file.Set(kUserSection, kUserLoginKey, name) &&
         file.Get(kUserSection, kUserLoginKey) == name;
}

// Rights come first, so the first '|' ends the number: rights 5 on "C:/pub" give "5|C:/pub".
std::string DirAccessEntryText(const std::string& path, model::RightsValue rights) {
  return model::IntToStr(rights) + "|" + path;
}

// ---- dispatch ----

namespace {

bool LoadFromBackEnd(Server& server, const std::string& fileName) {
  if (server.Options.DataLocation == runtime::DataLocationRegistry) {
    return LoadFromRegistry(server);
  }
  return LoadFromDataFile(server, fileName);
}

}  // namespace

namespace {

bool LoadHoldingModel(Server& server, const std::string& fileName) {
  std::lock_guard<std::recursive_mutex> model(server.ModelLock);
  platform::ProfileFile file;
  if (!file.Load(DataFilePath(server, fileName))) {
    long error = platform::LastError();
    // Nothing stored yet is no failure to protect: the stop may create the file. Nor is it a
    // fault to show on standard error; the server thread tells the first start in plain words.
    server.LastLoadFailed = error != platform::ErrorFileNotFound;
    server.Options.Log->Open();
    std::string text = "Failed to open general initialization file. Error " + model::IntToStr(error);
    if (server.LastLoadFailed) {
      LogFailureMessage(server, text);
    } else {
      LogMessage(server, text);
    }
    return false;
  }
  const GeneralSetting& location = DataLocationSetting();
  std::optional<std::string> text = file.Get(kGeneralSection, location.Name);
  std::optional<SettingValue> stored;
  if (text) stored = ValueFromText(location, *text);
  LoadSetting(location, server, server.MainFolder, stored);
  bool loaded = LoadFromBackEnd(server, fileName);
  server.LastLoadFailed = !loaded;
  return loaded;
}

}  // namespace

bool LoadData(Server& server, const std::string& fileName) {
  std::lock_guard<std::mutex> store(server.StoreLock);
  // The load replaces every user, whose clear passwords need not be hashed any more.
  if (server.ClearPasswordHashing.joinable()) server.ClearPasswordHashing.join();
  bool loaded = LoadHoldingModel(server, fileName);
  StartHashingClearPasswords(server);
  return loaded;
}

bool SaveData(Server& server, const std::string& fileName) {
  std::lock_guard<std::mutex> store(server.StoreLock);
  // Only hashes are ever written.
  FinishClearPasswords(server);
  SavedModel saved;
  {
    std::lock_guard<std::recursive_mutex> model(server.ModelLock);
    saved = CopyForSave(server);
  }
  const GeneralSetting& location = DataLocationSetting();
  const SettingValue& where = SavedGeneralValue(saved, location);
  if (where.Number == runtime::DataLocationIniFile) {
    return SaveToDataFile(server, saved, fileName);
  }
  // The data file names the registry only once the registry holds what it can, so a save that
  // fails leaves the data file as it was. Records the registry cannot name make the save
  // report a failure, though all else is saved.
  RegistrySave written = SaveToRegistry(server, saved);
  if (written == RegistrySave::Failed) return false;
  platform::ProfileFile file;
  file.Set(kGeneralSection, location.Name, ValueToText(location, where));
  if (!file.Save(DataFilePath(server, fileName))) {
    LogDataFileWriteFailure(server);
    return false;
  }
  return written == RegistrySave::Saved;
}

}  // namespace settings
