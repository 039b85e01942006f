/*
 * Moves the whole configuration between the registry and the model. A load empties the model and
 * walks the keys in a fixed order: general options and server lists, then groups, then users.
 * Refused names and unusable values are logged and passed over, while a key that cannot be opened
 * ends the load. A save sends a SavedModel through one RegistryWriter inside one store
 * transaction, so the first failed write undoes those before it. Both directions share the
 * settings tables, the numbered value names and the mapping of record names to key names, and must
 * change together.
 */
#include "settings/registry_store.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "model/helpers.h"
#include "platform/errors.h"
#include "settings/settings_store.h"

namespace settings {

namespace {

using platform::RegistryStore;
using platform::RegKey;
using runtime::Server;

constexpr const char* kGeneralKey = "General";
// Names the server's own list key and also the one inside each group or user: "IPAccess" for the
// server, "Groups\Staff\IPAccess" for a group Staff.
constexpr const char* kIPAccessKey = "IPAccess";
constexpr const char* kLinksKey = "Links";
constexpr const char* kVirtPathsKey = "VirtPaths";
constexpr const char* kDirAccessKey = "DirAccess";
// Room for the first query of a string. A value of 10000 bytes does not fit, and RegReadString
// asks again with the size reported.
constexpr std::uint32_t kFirstQuerySize = 8192;
// Unlike the data file, a registry without LogFile keeps the log where a new server has it.
constexpr const char* kLogFileName = "LogFile";
// Added straight to the main folder's path, hence the leading separator.
constexpr const char* kRegistryLogFile = "\\logs\\def_log.txt";

// Also the message when a save cannot begin its transaction.
constexpr const char* kMainKeyFailure =
    "Error occured while opening/creating main Registry key. Error ";
constexpr const char* kGeneralWriteFailure =
    "Error occured while writing general options to registry. Error ";

// The texts that differ between groups and users.
struct RecordTexts {
  const char* Container;         // "Groups"
  const char* Noun;              // "group"
  const char* RefusedName;       // "Group name ("
  const char* ContainerFailure;  // the container cannot be opened or created
  const char* DeleteFailure;     // the old records cannot be removed
  const char* IPAccessWriteFailure;
};

constexpr RecordTexts kGroupTexts{
    "Groups",
    "group",
    "Group name (",
    "Error occured while opening/creating groups Registry key. Error ",
    "Error occured while deleting old server's groups Registry key. The key probably does not "
    "exist. Error ",
    "Error occured while writing group IP access patterns to registry. Error "};
constexpr RecordTexts kUserTexts{
    "Users",
    "user",
    "User login (",
    "Error occured while opening/creating users Registry key. Error ",
    "Error occured while deleting old server's users Registry key. The key probably does not "
    "exist. Error ",
    "Error occured while writing user IP access patterns to registry. Error "};
// Also a user's directory rights.
constexpr const char* kDirAccessWriteFailure =
    "Error occured while writing group directory access paths to registry. Error ";
constexpr const char* kUserOptionsWriteFailure =
    "Error occured while writing user options to registry. Error ";

// The texts passed here end in "Error ", so the number completes the sentence.
std::string WithCode(const std::string& text, long code) { return text + model::IntToStr(code); }

std::string ChildPath(const std::string& parent, const std::string& child) {
  return parent + "\\" + child;
}

// `what` brings its own leading space, or is empty for the record's own key. For a group Staff and
// " IP access patterns" the text reads "opening/creating group (Staff) IP access patterns Registry
// key."
std::string KeyFailure(const RecordTexts& texts, const std::string& name, const char* what) {
  return std::string("Error occured while opening/creating ") + texts.Noun + " (" + name + ")" +
         what + " Registry key. Error ";
}

// The parenthesis closed here was opened at the end of texts.RefusedName.
std::string RefusedName(const RecordTexts& texts, const std::string& name) {
  return texts.RefusedName + name +
         ") is incorrect either generally or according to the previous ones.";
}

// The note for a value that could not be used; empty when it was read or is missing.
std::string ValueNote(const std::string& relative, const std::string& name, ValueRead outcome,
                      bool deleted) {
  std::string value = "Registry value (" + ChildPath(relative, name) + ")";
  switch (outcome) {
    case ValueRead::WrongType:
      return value + " is of a wrong type; it was " + (deleted ? "deleted." : "skipped.");
    case ValueRead::Unreadable:
      return value + " could not be read; it was skipped.";
    default:
      return {};
  }
}

// ---- reading ----

// A stored setting as its kind is kept in the registry, or empty when it cannot be used (a
// note then tells why).
template <typename Target>
std::optional<SettingValue> ReadStored(RegistryStore& store, const RegKey& key,
                                       const std::string& relative,
                                       const StoredSetting<Target>& setting, std::string& note) {
  // The reader called below replaces this. A wrong type is deleted there, so that the next load
  // finds the value missing and has nothing to report; Read and Missing both give an empty note.
  ValueRead outcome = ValueRead::Missing;
  std::optional<SettingValue> stored;
  if (setting.Kind == SettingKind::Text) {
    std::string text;
    if (RegReadString(store, key, setting.Name, text, "", true, &outcome)) stored = {text, 0};
  } else {
    // Two's complement: all bits set reads as -1, which every check takes as below range.
    std::uint32_t number = RegReadDword(store, key, setting.Name, 0, true, &outcome);
    if (outcome == ValueRead::Read) stored = {"", static_cast<std::int32_t>(number)};
  }
  note = ValueNote(relative, setting.Name, outcome, true);
  return stored;
}

// Entries up to the first missing number. One of a wrong type is left in place: deleting it
// would end the list there at the next load; the next save renumbers the list anyway. A list
// without gaps has no more entries than its key has values, so a store that fails every query
// cannot keep the load reading.
template <typename Load>
void ReadList(Server& server, const RegKey& key, const std::string& relative, const char* prefix,
              std::uint32_t valueCount, Load load) {
  // With three values of which only numbers 1 and 2 belong to the list, number 3 comes back
  // missing and ends it. If number 2 of three has a wrong type, it is logged and number 3 is still
  // loaded.
  for (unsigned n = 1; n <= valueCount; ++n) {
    std::string name = Numbered(prefix, n);
    std::string entry;
    ValueRead outcome = ValueRead::Missing;
    if (RegReadString(server.Registry, key, name, entry, "", false, &outcome)) {
      load(entry, StoredPlace{relative, name});
    } else if (outcome == ValueRead::Missing) {
      return;
    } else {
      LogMessage(server, ValueNote(relative, name, outcome, false));
    }
  }
}

// Opens or creates a list key and reads it when it existed already.
template <typename Load>
bool ReadListKey(Server& server, const std::string& relative, const char* prefix,
                 const std::string& failure, Load load) {
  RegKey key;
  bool existed = false;
  // Creating instead of opening makes an absent list an ordinary case: the key is made and the
  // load goes on.
  long rc = server.Registry.CreateKey(RegistryKeyPath(relative), key, &existed);
  if (rc != platform::ErrorSuccess) {
    LogMessage(server, WithCode(failure, rc));
    return false;
  }
  // A key made just now holds no values, so there is nothing to count or read.
  if (!existed) return true;
  // A count that cannot be had must not read as an empty list, which the next save would keep.
  platform::RegKeyInfo info;
  rc = server.Registry.QueryInfoKey(key, info);
  if (rc != platform::ErrorSuccess) {
    LogMessage(server, WithCode(failure, rc));
    return false;
  }
  ReadList(server, key, relative, prefix, info.ValueCount, load);
  return true;
}

// Stops at the first list that cannot be had: the directory rights are not tried after a failure
// of the IP patterns. The false passes up through ReadRecords and ends the load.
bool ReadHolderLists(Server& server, const RecordTexts& texts, const std::string& relative,
                     const std::string& name, model::AccessHolder& holder) {
  return ReadListKey(server, ChildPath(relative, kIPAccessKey), kIPAccessPrefix,
                     KeyFailure(texts, name, " IP access patterns"),
                     [&](const std::string& entry, const StoredPlace&) {
                       LoadIPAccess(server, holder, entry);
                     }) &&
         ReadListKey(server, ChildPath(relative, kDirAccessKey), kDirAccessPrefix,
                     KeyFailure(texts, name, " directory access paths"),
                     [&](const std::string& entry, const StoredPlace& place) {
                       LoadDirAccess(server, holder, entry, place);
                     });
}

// One enumerated group or user: false only when its key cannot be opened. `load` lists the
// record from its open key, or gives null after its refusal's message.
template <typename Load>
bool ReadRecord(Server& server, const RecordTexts& texts, const std::string& keyName, Load load) {
  // Two forms are kept apart from here on: `name`, with its backslashes back, goes to the messages
  // and to `load`, while `keyName` goes into registry paths.
  std::string name = NameOfKey(keyName);
  if (!IsSingleKeyName(keyName)) {
    LogMessage(server, RefusedName(texts, name));
    // A refused record counts as handled, so its neighbours still load.
    return true;
  }
  std::string relative = ChildPath(texts.Container, keyName);
  RegKey own;
  long rc = server.Registry.OpenKey(RegistryKeyPath(relative), own);
  if (rc != platform::ErrorSuccess) {
    LogMessage(server, WithCode(std::string("Error occured while opening ") + texts.Noun + " (" +
                                    name + ") Registry key. Error ",
                                rc));
    return false;
  }
  // Runs while the record's key is open, because a user's settings are read from it. The lists
  // have keys of their own, opened by full path after this one is closed.
  model::AccessHolder* holder = load(name, relative, own);
  own.Close();
  // A null holder means refused and is no failure, but a failed list of an accepted record is.
  return holder == nullptr || ReadHolderLists(server, texts, relative, name, *holder);
}

template <typename Load>
bool ReadRecords(Server& server, const RecordTexts& texts, Load load) {
  RegKey container;
  bool existed = false;
  long rc = server.Registry.CreateKey(RegistryKeyPath(texts.Container), container, &existed);
  if (rc != platform::ErrorSuccess) {
    LogMessage(server, WithCode(texts.ContainerFailure, rc));
    return false;
  }
  if (!existed) return true;
  // The index stays in step with the container because the loop itself creates keys only inside a
  // record, not beside it.
  for (std::uint32_t index = 0;; ++index) {
    std::string name;
    rc = server.Registry.EnumKey(container, index, name);
    // The one way out of the enumeration that counts as complete.
    if (rc == platform::ErrorNoMoreItems) return true;
    // A store that fails mid-way is no shorter list: the load fails, so that no save replaces
    // the records it could not read.
    if (rc != platform::ErrorSuccess) {
      LogMessage(server, WithCode(texts.ContainerFailure, rc));
      return false;
    }
    if (!ReadRecord(server, texts, name, load)) return false;
  }
}

// ---- writing: the first failure ends the save, whose transaction is then rolled back ----

class RegistryWriter {
 public:
  // Neither begins nor ends the transaction: SaveToRegistry must have begun it before the first
  // write, and commits or rolls back according to what the write functions return.
  explicit RegistryWriter(Server& server) : server_(server), store_(server.Registry) {}

  // Opens or creates the key; a list key that existed is emptied.
  bool Open(const std::string& relative, RegKey& key, const std::string& failure,
            bool empty = false) {
    bool existed = false;
    long rc = store_.CreateKey(RegistryKeyPath(relative), key, &existed);
    if (rc != platform::ErrorSuccess) return Failed(failure, rc);
    // Values are deleted only when `empty` was asked for and the key was there before. The General
    // key is opened without it, so values there that the save does not write stay.
    return !(empty && existed) || RegDeleteAllValues(server_, key);
  }

  // REG_SZ with its terminating NUL.
  bool Text(const RegKey& key, const std::string& name, const std::string& text,
            const char* failure) {
    // c_str() guarantees a NUL after the last character, which makes size() + 1 bytes readable:
    // "abc" is stored as 4 bytes.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.c_str());
    return Set(key, name, platform::RegSz, bytes, static_cast<std::uint32_t>(text.size() + 1),
               failure);
  }

  // REG_DWORD, little-endian; signed fields as their two's complement.
  bool Dword(const RegKey& key, const std::string& name, std::int64_t number, const char* failure) {
    // Narrowed to 32 bits first, then cut into bytes from the lowest up. 258 is 0x102 and gives 02
    // 01 00 00; -1 gives four bytes of FF.
    auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(number));
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return Set(key, name, platform::RegDword, bytes, sizeof bytes, failure);
  }

  template <typename Target>
  bool Setting(const RegKey& key, const StoredSetting<Target>& setting, const SettingValue& value,
               const char* failure) {
    // The same choice by Kind as in ReadStored; a kind written as one type and read as another
    // would come back as a wrong type and be deleted.
    if (setting.Kind == SettingKind::Text) return Text(key, setting.Name, value.Text, failure);
    return Dword(key, setting.Name, value.Number, failure);
  }
  bool List(const std::string& relative, const char* prefix, const std::vector<std::string>& texts,
            const std::string& keyFailure, const char* writeFailure) {
    RegKey key;
    // Emptied before it is filled, since a list shrunk from five entries to three would otherwise
    // keep its old numbers 4 and 5 and get them back at the next load.
    if (!Open(relative, key, keyFailure, true)) return false;
    for (unsigned n = 1; n <= texts.size(); ++n) {
      if (!Text(key, Numbered(prefix, n), texts[n - 1], writeFailure)) return false;
    }
    return true;
  }
  // Its constant false lets a caller log and give up in one return statement.
  bool Failed(const std::string& failure, long rc) {
    LogMessage(server_, WithCode(failure, rc));
    return false;
  }

  Server& server() { return server_; }
  // A group or user left out because its name cannot be a key name.
  void Skipped() { skipped_ = true; }
  bool AnySkipped() const { return skipped_; }
  RegistryStore& store() { return store_; }

 private:
  bool Set(const RegKey& key, const std::string& name, std::uint32_t type,
           const std::uint8_t* bytes, std::uint32_t size, const char* failure) {
    long rc = store_.SetValue(key, name, type, bytes, size);
    return rc == platform::ErrorSuccess || Failed(failure, rc);
  }

  Server& server_;
  RegistryStore& store_;
  // Set once and kept for the whole save, so that a single record left out is enough for
  // SaveToRegistry to answer SavedWithSkips.
  bool skipped_ = false;
};

bool WriteGeneral(RegistryWriter& writer, const SavedModel& saved) {
  RegKey key;
  if (!writer.Open(kGeneralKey, key, kMainKeyFailure)) return false;
  std::span<const GeneralSetting> settings = GeneralSettings();
  for (std::size_t i = 0; i < settings.size(); ++i) {
    // Skipping here and not in the table keeps i in step with saved.General, which has a value for
    // each setting of the table, stored or not.
    if (settings[i].Scope != SettingScope::Stored) continue;
    if (!writer.Setting(key, settings[i], saved.General[i], kGeneralWriteFailure)) return false;
  }
  return true;
}

bool WriteServerLists(RegistryWriter& writer, const SavedModel& saved) {
  return writer.List(
             kIPAccessKey, kIPAccessPrefix, saved.IPAccess,
             "Error occured while opening/creating server's IP access patterns Registry key. "
             "Error ",
             "Error occured while writing server IP access patterns to registry. Error ") &&
         writer.List(kLinksKey, kLinkPrefix, saved.Links,
                     "Error occured while opening/creating server's links Registry key. Error ",
                     "Error occured while writing server's link to registry. Error ") &&
         writer.List(kVirtPathsKey, kVirtPathPrefix, saved.VirtPaths,
                     "Error occured while opening/creating server's virtual paths Registry key. "
                     "Error ",
                     "Error occured while writing server's virtual path to registry. Error ");
}

// `relative` already holds the key form of the name; record.Name is used for the messages alone.
bool WriteHolderLists(RegistryWriter& writer, const RecordTexts& texts, const std::string& relative,
                      const SavedRecord& record) {
  return writer.List(ChildPath(relative, kIPAccessKey), kIPAccessPrefix, record.IPAccess,
                     KeyFailure(texts, record.Name, " IP access patterns"),
                     texts.IPAccessWriteFailure) &&
         writer.List(ChildPath(relative, kDirAccessKey), kDirAccessPrefix, record.DirAccess,
                     KeyFailure(texts, record.Name, " directory access paths"),
                     kDirAccessWriteFailure);
}

// The old records go with all their subkeys, so nothing deleted since comes back.
bool ReplaceContainer(RegistryWriter& writer, const RecordTexts& texts) {
  long rc = writer.store().DeleteTree(RegistryKeyPath(texts.Container));
  // A missing container is the normal state before the first save and leaves nothing to delete.
  if (rc != platform::ErrorSuccess && rc != platform::ErrorFileNotFound) {
    return writer.Failed(texts.DeleteFailure, rc);
  }
  RegKey container;
  // Made again even when no record follows, so an empty set of groups or users still leaves its
  // container behind.
  return writer.Open(texts.Container, container, texts.ContainerFailure);
}

// False when the record's key cannot be written; true also when its name cannot be a key name,
// the record then being left out with a message and the save reporting it.
template <typename Values>
bool WriteRecord(RegistryWriter& writer, const RecordTexts& texts, const SavedRecord& record,
                 Values values) {
  std::string keyName = KeyNameOf(record.Name);
  // The name must survive the way there and back. One that itself holds the byte standing for a
  // backslash would return with a backslash in its place, so it is refused, as is an empty one.
  if (!IsSingleKeyName(keyName) || NameOfKey(keyName) != record.Name) {
    LogMessage(writer.server(), std::string("The ") + texts.Noun + " (" + record.Name +
                                    ") is not saved: its name cannot be a Registry key name.");
    writer.Skipped();
    return true;
  }
  std::string relative = ChildPath(texts.Container, keyName);
  RegKey own;
  if (!writer.Open(relative, own, KeyFailure(texts, record.Name, ""))) return false;
  // The record's own values go in while its key is open; the key is closed before the list keys
  // below it are opened by path.
  if (!values(own)) return false;
  own.Close();
  return WriteHolderLists(writer, texts, relative, record);
}

bool WriteGroups(RegistryWriter& writer, const SavedModel& saved) {
  if (!ReplaceContainer(writer, kGroupTexts)) return false;
  for (const SavedRecord& group : saved.Groups) {
    // A group has no values besides its lists, as its name is the key name itself, so the callback
    // has nothing to write.
    if (!WriteRecord(writer, kGroupTexts, group, [](const RegKey&) { return true; })) {
      return false;
    }
  }
  return true;
}

bool WriteUsers(RegistryWriter& writer, const SavedModel& saved) {
  if (!ReplaceContainer(writer, kUserTexts)) return false;
  std::span<const UserSetting> settings = UserSettings();
  for (const SavedRecord& user : saved.Users) {
    // Called by WriteRecord within the same pass of the loop, so capturing `user` by reference is
    // sound.
    auto values = [&](const RegKey& key) {
      for (std::size_t i = 0; i < settings.size(); ++i) {
        // As with the general options, i also counts the settings passed over, because
        // user.Settings follows the full table.
        if (settings[i].Scope != SettingScope::Stored) continue;
        if (!writer.Setting(key, settings[i], user.Settings[i], kUserOptionsWriteFailure)) {
          return false;
        }
      }
      return true;
    };
    if (!WriteRecord(writer, kUserTexts, user, values)) return false;
  }
  return true;
}

}  // namespace

// `relative` may have several levels, such as "Users\anna\DirAccess"; it is placed below the
// server's main key.
std::string RegistryKeyPath(const std::string& relative) {
  return ChildPath(runtime::kMainFolderKey, relative);
}

// A backslash would make the name a path into a deeper key, and an empty name would denote no
// child of the container.
bool IsSingleKeyName(const std::string& name) {
  return !name.empty() && name.find('\\') == std::string::npos;
}

namespace {

// Stands for '\' in a key name: a byte below 0x20, which no group name or login holds.
constexpr char kKeyBackslash = '\x1C';

// `text` is a copy, so the caller's name stays as it was; the length does not change.
std::string Swapped(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

}  // namespace

// "corp\anna" becomes one key name with the byte 0x1C between "corp" and "anna", instead of a key
// anna inside a key corp.
std::string KeyNameOf(const std::string& name) { return Swapped(name, '\\', kKeyBackslash); }

std::string NameOfKey(const std::string& keyName) {
  return Swapped(keyName, kKeyBackslash, '\\');
}

std::uint32_t RegReadDword(RegistryStore& store, const RegKey& key, const std::string& name,
                           std::uint32_t defaultValue, bool deleteWrongType, ValueRead* outcome) {
  std::uint8_t bytes[4] = {};
  std::uint32_t size = sizeof bytes;
  std::uint32_t type = platform::RegNone;
  long rc = store.QueryValue(key, name, &type, bytes, &size);
  ValueRead result = ValueRead::Unreadable;
  if (rc == platform::ErrorFileNotFound) {
    result = ValueRead::Missing;
  } else if ((rc == platform::ErrorSuccess || rc == platform::ErrorMoreData) &&
             type != platform::RegDword) {
    // ErrorMoreData is let in because a long string does not fit into four bytes; its type is
    // still known, so it counts as a wrong type and not as unreadable.
    result = ValueRead::WrongType;
    if (deleteWrongType) store.DeleteValue(key, name);
  } else if (rc == platform::ErrorSuccess && size == sizeof bytes) {
    // A REG_DWORD that does not have exactly four bytes stays Unreadable and is left in place.
    result = ValueRead::Read;
  }
  if (outcome != nullptr) *outcome = result;
  if (result != ValueRead::Read) return defaultValue;
  // Lowest byte first, the reverse of RegistryWriter::Dword: 02 01 00 00 gives 2 + 256 = 258. The
  // widening casts come before the shifts so that a high byte is not shifted into the sign of an
  // int.
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool RegReadString(RegistryStore& store, const RegKey& key, const std::string& name,
                   std::string& out, const std::string& defaultText, bool deleteWrongType,
                   ValueRead* outcome) {
  std::vector<std::uint8_t> buffer(kFirstQuerySize);
  std::uint32_t size = kFirstQuerySize;
  std::uint32_t type = platform::RegNone;
  long rc = store.QueryValue(key, name, &type, buffer.data(), &size);
  ValueRead result = ValueRead::Unreadable;
  if (rc == platform::ErrorFileNotFound) {
    result = ValueRead::Missing;
  } else if ((rc == platform::ErrorSuccess || rc == platform::ErrorMoreData) &&
             type != platform::RegSz) {
    result = ValueRead::WrongType;
    if (deleteWrongType) store.DeleteValue(key, name);
  } else {
    if (rc == platform::ErrorMoreData) {
      // Exactly the size reported; a value that grew meanwhile counts as unreadable.
      buffer.resize(size);
      // `size` goes in as the room in the buffer and comes back as the length of the value.
      rc = store.QueryValue(key, name, &type, buffer.data(), &size);
    }
    // The type is tested again because the second query may have met a value replaced since the
    // first.
    if (rc == platform::ErrorSuccess && type == platform::RegSz) result = ValueRead::Read;
  }
  if (outcome != nullptr) *outcome = result;
  if (result != ValueRead::Read) {
    out = defaultText;
    return false;
  }
  // The text ends at its first NUL, or at the reported size when it has none: the bytes of "ab"
  // and a NUL, size 3, give "ab". The min keeps the end inside the buffer whatever size is
  // reported.
  auto end = buffer.begin() + std::min<std::size_t>(size, buffer.size());
  out.assign(buffer.begin(), std::find(buffer.begin(), end, std::uint8_t{0}));
  return true;
}

bool RegDeleteAllValues(Server& server, const RegKey& key) {
  RegistryStore& store = server.Registry;
  platform::RegKeyInfo info;
  long rc = store.QueryInfoKey(key, info);
  // Bounded by the count, so that a value that will not go cannot hold the save.
  for (std::uint32_t i = 0; rc == platform::ErrorSuccess && i < info.ValueCount; ++i) {
    std::string name;
    // Index 0 each time: deleting a value moves the others down, and a rising index would step
    // over every second one.
    rc = store.EnumValue(key, 0, name);
    if (rc == platform::ErrorSuccess) rc = store.DeleteValue(key, name);
  }
  // Running out of values before the count is reached also means the key is empty.
  if (rc == platform::ErrorSuccess || rc == platform::ErrorNoMoreItems) return true;
  LogMessage(server, WithCode("Error occured while deleting old values from registry. Error ", rc));
  return false;
}

bool RegReadGeneral(Server& server) {
  RegKey key;
  bool existed = false;
  long rc = server.Registry.CreateKey(RegistryKeyPath(kGeneralKey), key, &existed);
  if (rc != platform::ErrorSuccess) {
    // The stored log options could not be read, so the log is opened with those in force to take
    // the message.
    server.Options.Log->Open();
    LogFailureMessage(server, WithCode(kMainKeyFailure, rc));
    return false;
  }
  // Held back until the stored log options are in force, so that they reach the new log.
  std::vector<std::string> messages;
  for (const GeneralSetting& setting : GeneralSettings()) {
    // A key created just now has no settings to offer, so the options keep the values they have,
    // the log file included.
    if (!existed) break;
    if (setting.Scope != SettingScope::Stored) continue;
    std::string note;
    std::optional<SettingValue> stored =
        ReadStored(server.Registry, key, kGeneralKey, setting, note);
    if (!note.empty()) messages.push_back(note);
    // Applies to a LogFile of a wrong type or an unreadable one as well as to a missing one. A
    // main folder "C:\srv" gives "C:\srv\logs\def_log.txt".
    if (!stored && std::string_view(setting.Name) == kLogFileName) {
      stored = SettingValue{server.MainFolder + kRegistryLogFile, 0};
    }
    std::string message = LoadSetting(setting, server, server.MainFolder, stored);
    if (!message.empty()) messages.push_back(message);
  }
  // Opened after the whole table, and also when the key is new, so the notes held back and the
  // messages of the lists below have an open log.
  server.Options.Log->Open();
  for (const std::string& message : messages) LogMessage(server, message);
  key.Close();
  return ReadListKey(
             server, kIPAccessKey, kIPAccessPrefix,
             "Error occured while opening/creating server's IP access patterns Registry key. "
             "Error ",
             [&](const std::string& entry, const StoredPlace&) {
               LoadServerIPAccess(server, entry);
             }) &&
         ReadListKey(server, kLinksKey, kLinkPrefix,
                     "Error occured while opening/creating server's links Registry key. Error ",
                     [&](const std::string& entry, const StoredPlace& place) {
                       LoadLink(server, entry, place);
                     }) &&
         ReadListKey(server, kVirtPathsKey, kVirtPathPrefix,
                     "Error occured while opening/creating server's virtual paths Registry key. "
                     "Error ",
                     [&](const std::string& entry, const StoredPlace& place) {
                       LoadVirtPath(server, entry, place);
                     });
}

bool RegReadGroups(Server& server) {
  return ReadRecords(server, kGroupTexts,
                     [&](const std::string& name, const std::string&, const RegKey&) {
                       // The cast keeps a null group null, which ReadRecord takes as refused.
                       return static_cast<model::AccessHolder*>(LoadGroup(server, name));
                     });
}

// After the groups, which the memberships name.
bool RegReadUsers(Server& server) {
  return ReadRecords(server, kUserTexts,
                     [&](const std::string& login, const std::string& relative,
                         const RegKey& own) -> model::AccessHolder* {
                       model::UserNode* user = LoadUser(server, login);
                       if (!user) return nullptr;
                       // Reads from the user's key, which ReadRecord holds open until this
                       // callback returns.
                       LoadUserSettings(server, *user, relative, [&](const UserSetting& setting) {
                         std::string note;
                         std::optional<SettingValue> stored =
                             ReadStored(server.Registry, own, relative, setting, note);
                         // Logged at once, not held back as in RegReadGeneral, since the log is
                         // open by the time users are read.
                         if (!note.empty()) LogMessage(server, note);
                         return stored;
                       });
                       return user;
                     });
}

bool LoadFromRegistry(Server& server) {
  // Done before the first key is opened, so a load that returns false leaves the model empty or
  // filled only in part.
  EmptyModel(server);
  // The order matters: the general step opens the log that the others write to, and the groups
  // must exist before the users. The first failure keeps the later steps from running.
  if (!RegReadGeneral(server) || !RegReadGroups(server) || !RegReadUsers(server)) return false;
  LogMessage(server, "All data was successfully loaded from registry.");
  return true;
}

RegistrySave SaveToRegistry(Server& server, const SavedModel& saved) {
  RegistryStore& store = server.Registry;
  // From here to Commit the old records are deleted and rewritten, which is why the whole save has
  // to lie within the transaction.
  long rc = store.Begin();
  if (rc != platform::ErrorSuccess) {
    LogFailureMessage(server, WithCode(kMainKeyFailure, rc));
    return RegistrySave::Failed;
  }
  RegistryWriter writer(server);
  if (!WriteGeneral(writer, saved) || !WriteServerLists(writer, saved) ||
      !WriteGroups(writer, saved) || !WriteUsers(writer, saved)) {
    // Brings back the containers that ReplaceContainer has deleted, along with the values
    // overwritten so far.
    store.Rollback();
    LogFailureMessage(server, "Nothing was saved to registry; it was left as it was.");
    return RegistrySave::Failed;
  }
  rc = store.Commit();
  if (rc != platform::ErrorSuccess) {
    LogFailureMessage(server, WithCode("Error occured while saving data to registry. Error ", rc));
    return RegistrySave::Failed;
  }
  // Looked at after the commit, as a record left out does not hold back the others; the caller
  // learns of it from the separate result.
  if (writer.AnySkipped()) {
    LogMessage(server, "All other data was saved to registry.");
    return RegistrySave::SavedWithSkips;
  }
  LogMessage(server, "All data was successfully saved to registry.");
  return RegistrySave::Saved;
}

}  // namespace settings
