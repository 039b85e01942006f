// "SOPT <sub-command> <name> ...": the server-wide options, the log options, the read-only
// run state and executable path, and (through server_lists.h) the server's three lists.

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>

#include "admin/admin_server.h"
#include "admin/command_line.h"
#include "admin/server_lists.h"
#include "admin/value_rules.h"
#include "model/helpers.h"
#include "model/ip_access.h"
#include "settings/settings_store.h"

namespace admin {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using runtime::Server;
using runtime::ServerOptions;

const std::string kIncorrectValue = "Incorrect value.";
const std::string kNoSuchOption = "That option does not exist.";

// The kind picks the writer in Write. ReadOnly and ProcessPath have none, so a SET of them gets
// the same refusal as an unknown name, although GET answers them.
enum class OptionKind {
  Switch,       // exactly "0" or "1"
  Number,       // the stored setting's bounds, and the row's check
  Text,         // the row's check
  LogFile,      // the log's template, switched at once
  ReadOnly,     // a run-state switch
  ProcessPath,  // the executable's path
};

// Extra conditions of a value beyond its kind: the passive range, the text forms.
using Check = bool (*)(const Server&, const std::string& value, std::int64_t number);

// The rows of kOptions fill these members by position, so a new member belongs at the end, with a
// default.
struct OptionRow {
  const char* Name;
  OptionKind Kind;
  // A switch that is not stored (ProtectPasswords and the run state); null: the stored
  // setting of the same name reads and writes the option.
  bool ServerOptions::*Field = nullptr;
  // Null when the kind's own rule is enough. Number rows pass the parsed number, text rows pass 0
  // for it.
  Check Accepts = nullptr;
  // Success replies that differ from "<Name> set to <value>.": for 0 and 1, and for 0 alone.
  const char* WhenOff = nullptr;
  const char* WhenOn = nullptr;
  // Changes the reply only; the number stored is still 0.
  bool ZeroIsUnlimited = false;
};

// With the check below, keeps the low port from passing the high one; equal ports are allowed. The
// order of two SETs therefore matters: to move 50000-50100 up to 60000-60100, HighPasvPort must go
// first, because a low port of 60000 is refused while the high one is 50100. Moving down starts
// with LowPasvPort.
bool NotBelowLow(const Server& server, const std::string&, std::int64_t port) {
  return port >= server.Options.LowPasvPort;
}
bool NotAboveHigh(const Server& server, const std::string&, std::int64_t port) {
  return port <= server.Options.HighPasvPort;
}
bool IsAddressOrEmpty(const Server&, const std::string& value, std::int64_t) {
  return model::IsValidIPAddress(value, true);
}
// Counts bytes, not characters: a letter that takes two bytes in UTF-8 counts twice.
bool IsNineBytes(const Server&, const std::string& value, std::int64_t) {
  return value.size() == 9;
}

using K = OptionKind;

// A row without a Field, ProcessPath aside, needs a setting of exactly the same name in
// settings::GeneralSettings, because StoredSetting uses what it finds without testing for a miss.
const OptionRow kOptions[] = {
    {"AutoStart", K::Switch},
    {"AllowPasv", K::Switch},
    {"AllowAnonymous", K::Switch},
    {"ProtectPasswords", K::Switch, &ServerOptions::ProtectPasswords},
    {"DataLocation", K::Number, nullptr, nullptr, "DataLocation set to Ini File.",
     "DataLocation set to Registry."},
    {"MaxUsers", K::Number, nullptr, nullptr, nullptr, nullptr, true},
    {"MaxDownSpeed", K::Number, nullptr, nullptr, nullptr, nullptr, true},
    {"MaxUpSpeed", K::Number, nullptr, nullptr, nullptr, nullptr, true},
    {"SessionTimeOut", K::Number, nullptr, nullptr, nullptr, nullptr, true},
    {"Port", K::Number},
    {"HighPasvPort", K::Number, nullptr, NotBelowLow},
    // Its stored writer also moves NextPasvPort to the new low bound - 1.
    {"LowPasvPort", K::Number, nullptr, NotAboveHigh},
    {"PasvIP", K::Text, nullptr, IsAddressOrEmpty},
    {"IP", K::Text, nullptr, IsAddressOrEmpty},
    {"ServerName", K::Text},
    {"SystReply", K::Text},
    {"ListingMask", K::Text, nullptr, IsNineBytes},
    {"LogFile", K::LogFile},
    {"LogRotation", K::Number},
    {"LogInfo", K::Number},
    {"EnableLogging", K::Switch, nullptr, nullptr, "Logging disabled.", "Logging enabled."},
    {"Active", K::ReadOnly, &ServerOptions::Active},
    {"Offline", K::ReadOnly, &ServerOptions::Offline},
    {"StopNow", K::ReadOnly, &ServerOptions::StopNow},
    {"StopAfterLogoff", K::ReadOnly, &ServerOptions::StopAfterLogoff},
    {"StopAfterTransfers", K::ReadOnly, &ServerOptions::StopAfterTransfers},
    {"ProcessPath", K::ProcessPath},
};

const OptionRow* FindOption(const std::string& name) {
  for (const OptionRow& row : kOptions) {
    if (name == row.Name) return &row;
  }
  return nullptr;
}

// The reference outlives the local `all`, so this relies on GeneralSettings handing out a view of
// lasting entries and not a container of its own.
const settings::GeneralSetting& StoredSetting(const OptionRow& row) {
  auto all = settings::GeneralSettings();
  return *std::find_if(all.begin(), all.end(), [&](const settings::GeneralSetting& setting) {
    return std::string(setting.Name) == row.Name;
  });
}

std::string Read(AdminServer& admin, const OptionRow& row) {
  Server& server = *admin.Server;
  if (row.Kind == K::ProcessPath) return admin.ExePath;
  // Covers the run-state switches and ProtectPasswords, which have no stored setting; asking
  // StoredSetting for them would find nothing.
  if (row.Field) return model::BoolToStr(server.Options.*row.Field);
  const settings::GeneralSetting& setting = StoredSetting(row);
  return settings::ValueToText(setting, setting.Take(server));
}

// The fixed texts come before the general form. MaxUsers gives "MaxUsers set to unlimited." for 0
// and "MaxUsers set to 25." for 25; EnableLogging gives "Logging disabled." for 0.
std::string Success(const OptionRow& row, std::int64_t number, const std::string& value) {
  if (row.WhenOff && number == 0) return Positive(row.WhenOff);
  if (row.WhenOn && number == 1) return Positive(row.WhenOn);
  if (row.ZeroIsUnlimited && number == 0) {
    return Positive(std::string(row.Name) + " set to unlimited.");
  }
  return Positive(std::string(row.Name) + " set to " + value + ".");
}

std::string WriteSwitch(Server& server, const OptionRow& row, const std::string& value) {
  std::optional<bool> on = SwitchValue(value);
  if (!on) return Negative(kIncorrectValue);
  if (row.Field) {
    server.Options.*row.Field = *on;
  } else {
    // Put takes a text and a number together; a switch uses the number and leaves the text empty.
    StoredSetting(row).Put(server, {"", *on ? 1 : 0});
  }
  return Success(row, *on ? 1 : 0, *on ? "true" : "false");
}

std::string WriteNumber(Server& server, const OptionRow& row, const std::string& value) {
  const settings::GeneralSetting& setting = StoredSetting(row);
  std::optional<std::int64_t> number = BoundedValue(value, setting.Low, setting.High);
  // The row's check runs only once the number is within the setting's bounds, so *number is never
  // read from an empty optional.
  if (!number || (row.Accepts && !row.Accepts(server, value, *number))) {
    return Negative(kIncorrectValue);
  }
  setting.Put(server, {"", *number});
  return Success(row, *number, value);
}

std::string WriteText(Server& server, const OptionRow& row, const std::string& value) {
  if (row.Accepts && !row.Accepts(server, value, 0)) return Negative(kIncorrectValue);
  StoredSetting(row).Put(server, {value, 0});
  // Built here and not by Success: this reply has no full stop after the value.
  return Positive(std::string(row.Name) + " set to " + value);
}

// A NEGATIVE means nothing changed: a file that cannot be opened puts the previous template
// back.
std::string WriteLogFile(Server& server, const OptionRow&, const std::string& value) {
  runtime::ServerLog& log = *server.Options.Log;
  const std::string refused = "Incorrect value or could not open specified file.";
  if (model::HasControlByte(value)) return Negative(refused);
  // Fetched before SetPath replaces it; the way back after a failed Open depends on this copy.
  std::string previous = log.GetPath();
  if (!log.SetPath(value)) return Negative(refused);
  if (!log.Open()) {
    log.SetPath(previous);
    return Negative(refused);
  }
  return Positive("LogFile set to " + value + ".");
}

std::string Write(Server& server, const OptionRow& row, const std::string& value) {
  // Goes ahead of the control-byte test because WriteLogFile makes that test itself and refuses
  // with its own text.
  if (row.Kind == K::LogFile) return WriteLogFile(server, row, value);
  if (model::HasControlByte(value)) return Negative(kIncorrectValue);
  switch (row.Kind) {
    case K::Switch: return WriteSwitch(server, row, value);
    case K::Number: return WriteNumber(server, row, value);
    case K::Text: return WriteText(server, row, value);
    default: return Negative(kNoSuchOption);
  }
}

// ---- the sub-commands ----

std::string Get(AdminServer& admin, ArgumentReader& reader) {
  std::string name = reader.Token(), third = reader.Token();
  if (!reader.NothingMore()) return BadCommand();
  // Lists use the third token, plain options allow none: GET Port 1 is answered BADCMD.
  if (IsServerList(name)) return GetServerList(*admin.Server, name, third);
  if (!third.empty()) return BadCommand();
  const OptionRow* row = FindOption(name);
  return row ? Positive(Read(admin, *row)) : Negative(kNoSuchOption);
}

std::string Set(AdminServer& admin, ArgumentReader& reader) {
  std::string name = reader.Token();
  // Handed over before any quoted value is read, because QuotedValue would use up the whole text
  // and leave SetServerList nothing to read.
  if (IsServerList(name)) return SetServerList(*admin.Server, name, reader);
  std::string value;
  // Empty values pass here and are judged by the row: ServerName has no check and takes one, while
  // ListingMask refuses it for not being nine bytes long.
  if (!reader.QuotedValue(value, true)) return BadCommand();
  const OptionRow* row = FindOption(name);
  return row ? Write(*admin.Server, *row, value) : Negative(kNoSuchOption);
}

std::string Add(AdminServer& admin, ArgumentReader& reader) {
  std::string name = reader.Token();
  std::string value;
  // Tested before the name, so a missing or empty value is answered BADCMD even for a name that is
  // no list.
  if (!reader.QuotedValue(value, false)) return BadCommand();
  if (!IsServerList(name)) return Negative("Incorrect option.");
  return AddServerList(*admin.Server, name, value);
}

std::string Delete(AdminServer& admin, ArgumentReader& reader) {
  std::string name = reader.Token(), third = reader.Token();
  // A name that is no list is answered BADCMD here, whereas Add answers it NEGATIVE.
  if (!reader.NothingMore() || !IsServerList(name)) return BadCommand();
  return DeleteServerList(*admin.Server, name, third);
}

struct SubCommand {
  const char* Name;
  std::string (*Run)(AdminServer&, ArgumentReader&);
};

constexpr SubCommand kSubCommands[] = {
    {"GET", Get}, {"SET", Set}, {"ADD", Add}, {"DEL", Delete},
};

// Finds the sub-command by exact match and runs it under ModelLock, so that a check such as the
// passive range and the write that follows see the same options. An unknown word is answered
// without taking the lock.
std::string Reply(AdminServer& admin, const std::string& argument) {
  ArgumentReader reader(argument);
  std::string word = reader.Token();
  for (const SubCommand& command : kSubCommands) {
    if (word != command.Name) continue;
    Lock model(admin.Server->ModelLock);
    return command.Run(admin, reader);
  }
  return BadCommand();
}

}  // namespace

void AdminServer::HandleSoptCommand(const std::string& argument) {
  // Reply has released ModelLock by the time SendLine runs, so a send that stalls does not hold up
  // threads waiting for the model.
  SendLine(Reply(*this, argument));
}

}  // namespace admin
