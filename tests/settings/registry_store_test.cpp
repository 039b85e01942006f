/*
 * Drives saving and loading of the settings with a registry store as the place for them. A test
 * fills a Server's model or writes registry values directly, runs Save, Load or Restart, and
 * compares plain text views: Describe for the model and Dump for the registry tree. Vortan.ini
 * stays in play because its DataLocation tells a load to go on to the registry. Two tests reach
 * into the save itself, one by making its writes fail in turn and one by changing the model just
 * before the commit.
 */
#include "settings/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "model/helpers.h"
#include "model/ip_access.h"
#include "model/link_entries.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "settings/settings_store.h"
#include "tests/support/temp_dir.h"

namespace {

using runtime::Server;
using Lines = std::vector<std::string>;

// Two lower-case digits a byte; the buffer has room for them and the NUL that snprintf adds. A
// test that looks for text in a dumped value has to convert it with this first.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char digits[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", b);
    text += digits;
  }
  return text;
}

// Every key and value below `path`: "path" for a key, "path|name|type|hex" for a value.
void DumpKey(platform::RegistryStore& store, const std::string& path, Lines& out) {
  // A key that does not exist adds nothing. Values come before subkeys, and each subkey is
  // followed by its own content, so dumps taken before and after a step can be compared line by
  // line.
  platform::RegKey key;
  if (store.OpenKey(path, key) != platform::ErrorSuccess) return;
  out.push_back(path);
  std::string name;
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  for (std::uint32_t i = 0; store.EnumValue(key, i, name, &type, &data) == 0; ++i) {
    out.push_back(path + "|" + name + "|" + std::to_string(type) + "|" + Hex(data));
  }
  for (std::uint32_t i = 0; store.EnumKey(key, i, name) == 0; ++i)
    DumpKey(store, path + "\\" + name, out);
}

// Every stored setting of the model, one line each, in a fixed order.
Lines Describe(Server& s) {
  const runtime::ServerOptions& o = s.Options;
  std::ostringstream g;
  g << "LogFile=" << o.Log->GetPath() << " LogRotation=" << o.Log->LogRotation.load()
    << " LogInfo=" << int{o.Log->LogInfo.load()} << " EnableLogging=" << int{o.Log->EnableLogging}
    << " ListingMask=" << o.ListingMask << " PasvIP=" << o.PasvIP << " ServerName=" << o.ServerName
    << " IP=" << o.IP << " SystReply=" << o.SystReply << " HighPasvPort=" << o.HighPasvPort
    << " LowPasvPort=" << o.LowPasvPort << " NextPasvPort=" << o.NextPasvPort
    << " MaxDownSpeed=" << o.MaxDownSpeed << " MaxUpSpeed=" << o.MaxUpSpeed
    << " MaxUsers=" << o.MaxUsers << " Port=" << o.Port << " SessionTimeOut=" << o.SessionTimeOut
    << " AutoStart=" << o.AutoStart << " AllowPasv=" << o.AllowPasv
    << " AllowAnonymous=" << o.AllowAnonymous << " DataLocation=" << o.DataLocation;
  Lines lines{g.str()};
  for (const model::IPAccessNode& node : s.IPAccess)
    lines.push_back("IP " + model::IPAccessEntryText(node));
  std::string location;
  for (std::int32_t i = 0; i < s.Links.Count(); ++i) {
    lines.push_back("Link " + model::LinkEntryText(location, *s.Links.GetByIndex(i, location)));
  }
  for (std::int32_t i = 0; i < s.VirtPaths.Count(); ++i) {
    const model::VirtPathNode* node = s.VirtPaths.GetByIndex(i, location);
    lines.push_back("VirtPath " + model::VirtPathEntryText(location, *node));
  }
  // Users and groups share this part. The owner's name is put before each entry, so one that ended
  // up with the wrong owner changes the text. GetDirAccess counts from 1 and its false ends the
  // loop.
  auto holder = [&](const std::string& owner, const model::AccessHolder& h) {
    for (const model::IPAccessNode& node : h.IPAccess) {
      lines.push_back(owner + " IP " + model::IPAccessEntryText(node));
    }
    std::string path;
    model::RightsValue rights = 0;
    for (unsigned n = 1; h.GetDirAccess(n, path, rights); ++n) {
      lines.push_back(owner + " Dir " + settings::DirAccessEntryText(path, rights));
    }
  };
  for (unsigned n = 1; model::GroupNode* group = s.GroupAt(n); ++n) {
    lines.push_back("Group " + group->Name);
    holder(group->Name, *group);
  }
  for (unsigned n = 1; model::UserNode* u = s.UserAt(n); ++n) {
    std::ostringstream user;
    user << "User " << u->Login << " StartPath=" << u->StartPath << " Password=" << u->Password
         << " Groups=" << model::UserGroupsString(*u) << " MaxDownSpeed=" << u->MaxDownSpeed
         << " MaxUpSpeed=" << u->MaxUpSpeed << " MaxUsers=" << u->MaxUsers
         << " MaxUsersPerIP=" << u->MaxUsersPerIP << " SessionTimeOut=" << u->SessionTimeOut
         << " IdleTimeOut=" << u->IdleTimeOut << " Disabled=" << u->Disabled
         << " HideHidden=" << u->HideHidden << " LockInStartPath=" << u->LockInStartPath
         << " LoginCaseSensitive=" << u->LoginCaseSensitive;
    lines.push_back(user.str());
    holder(u->Login, *u);
  }
  return lines;
}

// The server sits behind a pointer so that Restart can replace it while folder and registry stay.
// Both pub directories are made because a right is accepted only for a directory that exists.
class RegistryStore : public ::testing::Test {
 protected:
  RegistryStore()
      : registry_(dir_.Path() + "/registry.db"),
        server_(std::make_unique<Server>(dir_.DrivePath(), registry_)) {
    server_->Options.Log->EnableLogging = true;
    mkdir((dir_.Path() + "/pub").c_str(), 0700);
    mkdir((dir_.Path() + "/pub/in").c_str(), 0700);
  }

  static constexpr const char* kBase = "Software\\Vortan FTP Vezudi";

  bool Load() {
    return settings::LoadData(*server_, settings::kDataFileName);
  }
  bool Save() {
    return settings::SaveData(*server_, settings::kDataFileName);
  }
  // A new daemon start on the same folder and registry.
  void Restart() {
    // The old server has to be gone before the new one is built; without this line make_unique
    // would run first and two servers would share the folder and the registry for a moment.
    server_.reset();
    server_ = std::make_unique<Server>(dir_.DrivePath(), registry_);
  }

  Lines Dump() {
    Lines lines;
    DumpKey(registry_, kBase, lines);
    return lines;
  }

  // The messages of a log file, without their date and tag.
  Lines Messages(const std::string& relative) const {
    Lines messages;
    std::istringstream in(dir_.ReadFile(relative));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string::size_type cut = line.find(" -::- ");
      messages.push_back(cut == std::string::npos ? line : line.substr(cut + 6));
    }
    return messages;
  }

  // Creates the key when it is missing, along with the keys above it. EXPECT is used because an
  // ASSERT cannot return from a function that has a result.
  platform::RegKey Key(const std::string& relative) {
    platform::RegKey key;
    EXPECT_EQ(registry_.CreateKey(std::string(kBase) + "\\" + relative, key), 0) << relative;
    return key;
  }
  // terminated decides whether the NUL is stored: the text 2121 takes 5 bytes with it and 4
  // without. Unterminated text is a form that a load has to cope with.
  void PutText(const std::string& relative, const std::string& name, const std::string& text,
               bool terminated = true) {
    EXPECT_EQ(registry_.SetValue(Key(relative), name, platform::RegSz,
                                 reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                 static_cast<std::uint32_t>(text.size() + (terminated ? 1 : 0))),
              0);
  }
  // The bytes go low to high, as a registry DWORD has them: 2121 is 0x849 and is stored as 49 08
  // 00 00.
  void PutDword(const std::string& relative, const std::string& name, std::uint32_t value) {
    std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    EXPECT_EQ(registry_.SetValue(Key(relative), name, platform::RegDword, bytes, 4), 0);
  }
  // For what the store's own calls never write.
  void Sql(const std::string& statement) {
    // The statement goes through a script file, so its own quotes never meet the shell. This needs
    // the sqlite3 program on the machine that runs the tests.
    std::string script = dir_.WriteFile("script.sql", statement);
    std::string command = "sqlite3 '" + registry_.Path() + "' < '" + script + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << statement;
  }

  // Every stored setting off its default and off its value when missing.
  void FillModel() {
    // Built mostly through the settings::Load functions, so the entries pass the same checks as in
    // a load and can be compared with what comes back.
    Server& s = *server_;
    runtime::ServerOptions& o = s.Options;
    o.DataLocation = runtime::DataLocationRegistry;
    ASSERT_TRUE(o.Log->SetPath(dir_.DrivePath() + "/logs/round.txt"));
    o.Log->LogRotation = 2;
    o.Log->LogInfo = 9;
    o.ListingMask = "rwxr-x---";
    o.PasvIP = "10.1.2.3";
    o.ServerName = "Round Trip";
    o.IP = "";
    o.SystReply = "Custom reply";
    o.HighPasvPort = 3000;
    // NextPasvPort is not set along with it and stays 1023, while a load makes it one less than
    // LowPasvPort, 1999.
    o.LowPasvPort = 2000;
    o.MaxDownSpeed = 7;
    o.MaxUpSpeed = 8;
    o.MaxUsers = 9;
    o.Port = 2121;
    o.SessionTimeOut = 0;
    o.AutoStart = false;
    o.AllowPasv = false;
    o.AllowAnonymous = true;
    for (const char* entry : {"1|10.0.0.*", "0|192.168.1-20.?"})
      settings::LoadServerIPAccess(s, entry);
    settings::LoadLink(s, "1|pub|c:/srv|C:/dest/one");
    settings::LoadLink(s, "0|old|c:/srv/b|C:/dest/two");
    settings::LoadVirtPath(s, "1|mirror|c:/virt|C:/real");
    std::string pub = dir_.DrivePath() + "/pub";
    for (const char* name : {"g1", "g2"}) {
      model::GroupNode* group = settings::LoadGroup(s, name);
      ASSERT_NE(group, nullptr);
      settings::LoadIPAccess(s, *group, std::string("1|1.2.3.") + (name[1] == '1' ? "4" : "5"));
      settings::LoadDirAccess(s, *group, "7|" + pub);
      settings::LoadDirAccess(s, *group, "255|" + pub + "/in");
    }
    model::UserNode* ann = settings::LoadUser(s, "Ann");
    ASSERT_NE(ann, nullptr);
    ann->StartPath = pub;
    ASSERT_TRUE(ann->SetPassword("secret"));
    // Named in the reverse of their order in the group list, so a load that rebuilt the
    // memberships from that list would show.
    model::UserAddGroups(*ann, s.Groups, "g2|g1");
    ann->MaxDownSpeed = 11;
    ann->MaxUpSpeed = 12;
    ann->MaxUsers = 13;
    ann->MaxUsersPerIP = 14;
    ann->SessionTimeOut = 15;
    ann->IdleTimeOut = 16;
    ann->Disabled = false;
    ann->HideHidden = false;
    ann->LockInStartPath = false;
    ann->LoginCaseSensitive = true;
    for (const char* entry : {"1|1.1.1.1", "0|2.2.2.2", "1|3.3.3.3"}) {
      settings::LoadIPAccess(s, *ann, entry);
    }
    settings::LoadDirAccess(s, *ann, "3|" + pub);
    model::UserNode* bob = settings::LoadUser(s, "bob");
    ASSERT_NE(bob, nullptr);
    bob->Disabled = true;
  }

  testing_support::TempDir dir_;
  platform::RegistryStore registry_;
  std::unique_ptr<Server> server_;
};

TEST_F(RegistryStore, EverySettingComesBackAfterSaveAndRestartAndTheDataFileNamesOnlyTheRegistry) {
  FillModel();
  Lines saved = Describe(*server_);
  ASSERT_TRUE(Save());
  EXPECT_EQ(dir_.ReadFile("Vortan.ini"), "[General]\r\nDataLocation=1\r\n");
  Restart();
  ASSERT_TRUE(Load());
  // NextPasvPort follows LowPasvPort on load; it was the constructor's before the save.
  saved[0].replace(saved[0].find("NextPasvPort=1023"), 17, "NextPasvPort=1999");
  EXPECT_EQ(Describe(*server_), saved);
  EXPECT_TRUE(server_->UserAt(1)->CheckPassword("secret"));
  // The message is looked for in round.txt, so it also shows that the log path was taken from the
  // registry before the end of the load.
  EXPECT_EQ(Messages("logs/round.txt").back(), "All data was successfully loaded from registry.");
}

TEST_F(RegistryStore, TheLayoutHasTypedValuesAndNamesOnlyAsKeys) {
  FillModel();
  ASSERT_TRUE(Save());
  Lines dump = Dump();
  std::string base(kBase);
  auto has = [&](const std::string& line) {
    return std::find(dump.begin(), dump.end(), base + line) != dump.end();
  };
  struct Case {
    const char* line;
    bool present;
  } cases[] = {
      {"\\General|Port|4|49080000", true},  // 2121, little-endian DWORD
      {"\\General|MaxUsers|4|09000000", true},
      {"\\General|ServerName|1|526f756e64205472697000", true},  // text and its NUL
      {"\\General|IP|1|00", true},                              // the empty text is one NUL
      {"\\IPAccess|IPAccess_1|1|317c31302e302e302e2a00", true},
      {"\\Groups\\g1\\IPAccess|IPAccess_1|1|317c312e322e332e3400", true},
      {"\\Users\\Ann|LoginCaseSensitive|4|01000000", true},
      {"\\Users\\bob|Groups|1|00", true},
      {"\\Users\\bob\\IPAccess", true},
      {"\\Users\\bob\\DirAccess", true},
  };
  // bob has no masks or rights, yet both of his subkeys are written, empty.
  for (const Case& c : cases) EXPECT_EQ(has(c.line), c.present) << c.line;
  // Login and Name do not appear because the key's own name carries them, and DataLocation stays
  // in the data file, where a load has to find it before it can know about the registry.
  for (const std::string& line : dump) {
    for (const char* absent : {"|DataLocation|", "|Login|", "|Name|", "|ProtectPasswords|"}) {
      EXPECT_EQ(line.find(absent), std::string::npos) << line;
    }
  }
  // The password is kept as its hash, never as typed.
  for (const std::string& line : dump)
    EXPECT_EQ(line.find(Hex({'s', 'e', 'c', 'r', 'e', 't'})), std::string::npos) << line;
}

TEST_F(RegistryStore, BadEntriesOfEveryKindAreLoggedAndSkippedWithoutEndingTheirList) {
  dir_.WriteFile("Vortan.ini", "[General]\r\nDataLocation=1\r\n");
  std::string pub = dir_.DrivePath() + "/pub";
  // Text where a DWORD belongs, and on the next line the reverse. A single value of the wrong type
  // is deleted and not converted, so Port ends as 21 and not 2121.
  PutText("General", "Port", "2121");
  PutDword("General", "ServerName", 5);
  // Read as a signed number this is -1, which is out of range; MaxUsers and LogRotation both end
  // as 0.
  PutDword("General", "MaxUsers", 0xFFFFFFFFu);
  PutDword("General", "LogRotation", 0xFFFFFFFFu);
  PutText("General", "ListingMask", "rwxr-x---", false);
  PutText("General", "SystReply", std::string(10000, 'S'));
  PutText("General", "PasvIP", "10.0.0");
  // An empty text is a refused entry here and does not end the list, unlike an empty value in the
  // data file. IPAccess_3 is still read, but IPAccess_5 is not, because number 4 is missing.
  PutText("IPAccess", "IPAccess_1", "");
  PutDword("IPAccess", "IPAccess_2", 1);
  PutText("IPAccess", "IPAccess_3", "1|10.0.0.*");
  PutText("IPAccess", "IPAccess_5", "1|1.1.1.1");
  PutText("Links", "Link_1", "1|bad");
  PutText("Links", "Link_2", "1|pub|C:\\srv|C:\\dest");
  PutText("VirtPaths", "VirtPath_1", "1|v*|C:/a|C:/b");
  Key("Groups\\bad|name");
  PutText("Groups\\staff\\IPAccess", "IPAccess_1", "1|300.0.0.1");
  PutText("Groups\\staff\\IPAccess", "IPAccess_2", "1|4.4.4.4");
  PutText("Groups\\staff\\DirAccess", "DirAccess_1", "7|C:/no/such/dir");
  PutText("Groups\\staff\\DirAccess", "DirAccess_2", "7|" + pub);
  PutText("Users\\ann", "StartPath", "C:/no/such/dir");
  PutText("Users\\ann", "Password", "x\x01y");
  PutText("Users\\ann", "Groups", "staff|nogroup|");
  PutText("Users\\ann", "MaxDownSpeed", "9");
  // Written as off so that the disabled user found after the load can be put down to the refused
  // values.
  PutDword("Users\\ann", "Disabled", 0);
  Key("Groups");
  // Names that the store's own calls cannot make: a '\' inside one key name, a control byte,
  // and a DWORD of two bytes.
  Sql("INSERT INTO keys(parent, name, lname) SELECT id, 'a\\b', 'a\\b' FROM keys "
      "WHERE lname = 'groups';"
      "INSERT INTO keys(parent, name, lname) SELECT id, 'bo' || char(1), 'bo' || char(1) "
      "FROM keys WHERE lname = 'users';"
      "INSERT INTO \"values\"(key, name, lname, type, data) SELECT id, 'SessionTimeOut', "
      "'sessiontimeout', 4, X'0500' FROM keys WHERE lname = 'general';");

  ASSERT_TRUE(Load());
  // The order follows the reading, not the writing: ServerName is reported before Port, though it
  // was stored later. The malformed PasvIP, the two out-of-range numbers and the unknown group
  // nogroup leave no message.
  Lines expected = {
      "Registry value (General\\ServerName) is of a wrong type; it was deleted.",
      "Registry value (General\\Port) is of a wrong type; it was deleted.",
      "Registry value (General\\SessionTimeOut) could not be read; it was skipped.",
      "IP pattern () is incorrect.",
      "Registry value (IPAccess\\IPAccess_2) is of a wrong type; it was skipped.",
      "Link syntax (1|bad) is incorrect.",
      "Section Links, key Link_1: the value (1|bad) cannot be kept; the entry is left out.",
      "Virtual path syntax (1|v*|C:/a|C:/b) is incorrect.",
      "Section VirtPaths, key VirtPath_1: the value (1|v*|C:/a|C:/b) cannot be kept; the entry "
      "is left out.",
      "Group name (a\\b) is incorrect either generally or according to the previous ones.",
      "Group name (bad|name) is incorrect either generally or according to the previous ones.",
      "IP pattern (1|300.0.0.1) is incorrect.",
      "Directory path (7|C:/no/such/dir) is incorrect either generally or according to the "
      "previous ones.",
      "Section Groups\\staff\\DirAccess, key DirAccess_1: the value (7|C:/no/such/dir) cannot be "
      "kept; the entry is left out.",
      "Section Users\\ann, key StartPath: the value (C:/no/such/dir) cannot be kept; the user ann "
      "is disabled.",
      "Password is incorrect.",
      "Registry value (Users\\ann\\MaxDownSpeed) is of a wrong type; it was deleted.",
      "User login (bo\x01) is incorrect either generally or according to the previous ones.",
      "All data was successfully loaded from registry.",
  };
  EXPECT_EQ(Messages("logs/def_log.txt"), expected);

  const runtime::ServerOptions& o = server_->Options;
  EXPECT_EQ(o.Port, 21);
  EXPECT_EQ(o.ServerName, "LocalServer");
  EXPECT_EQ(o.MaxUsers, 0);
  EXPECT_EQ(o.Log->LogRotation, 0);
  EXPECT_EQ(o.SessionTimeOut, 1);
  EXPECT_EQ(o.ListingMask, "rwxr-x---");
  EXPECT_EQ(o.SystReply, std::string(10000, 'S'));
  EXPECT_EQ(o.PasvIP, "");
  ASSERT_EQ(server_->IPAccess.size(), 1u);
  EXPECT_EQ(server_->IPAccess[0].Mask, "10.0.0.*");
  EXPECT_EQ(server_->Links.Count(), 1);
  EXPECT_EQ(server_->VirtPaths.Count(), 0);
  ASSERT_EQ(server_->GroupCount, 1);
  EXPECT_EQ(server_->GroupAt(1)->IPAccessCount(), 1u);
  EXPECT_EQ(server_->GroupAt(1)->DirAccessCount(), 1u);
  ASSERT_EQ(server_->UserCount, 1);
  model::UserNode& ann = *server_->UserAt(1);
  EXPECT_EQ(ann.StartPath, "C:/");
  EXPECT_EQ(ann.Password, "");
  EXPECT_TRUE(ann.Disabled);  // a password that cannot be kept shuts the account
  EXPECT_EQ(model::UserGroupsString(ann), "staff|");
  EXPECT_EQ(ann.MaxDownSpeed, 0);
  EXPECT_TRUE(ann.HideHidden);  // missing: on

  // Single values of a wrong type are gone; a list entry stays until the next save.
  Lines dump = Dump();
  std::string base(kBase);
  auto has = [&](const std::string& prefix) {
    return std::any_of(dump.begin(), dump.end(),
                       [&](const std::string& line) { return line.rfind(base + prefix, 0) == 0; });
  };
  EXPECT_FALSE(has("\\General|Port|"));
  EXPECT_FALSE(has("\\Users\\ann|MaxDownSpeed|"));
  EXPECT_TRUE(has("\\IPAccess|IPAccess_2|4|"));
  // The keys a load misses are created.
  EXPECT_TRUE(has("\\Users\\ann\\IPAccess"));
  EXPECT_TRUE(has("\\Users\\ann\\DirAccess"));
}

TEST_F(RegistryStore, ARegistryWithoutItsKeysLoadsEmptyListsAndLeavesTheOptions) {
  dir_.WriteFile("Vortan.ini", "[General]\r\nDataLocation=1\r\n");
  // Put in place before the load to show that lists are emptied even when their keys are missing.
  // The options behave differently: without a General key they stay, so MaxUsers is the 5 of a new
  // server and not the 0 of a missing value.
  settings::LoadServerIPAccess(*server_, "1|1.1.1.1");
  ASSERT_TRUE(Load());
  EXPECT_EQ(server_->Options.MaxUsers, 5);
  EXPECT_TRUE(server_->IPAccess.empty());
  std::string base(kBase);
  Lines expected = {base};
  for (const char* key : {"General", "Groups", "IPAccess", "Links", "Users", "VirtPaths"}) {
    expected.push_back(base + "\\" + key);
  }
  Lines dump = Dump();
  // The main folder's value belongs to the Server.
  ASSERT_FALSE(dump.size() < 2);
  // The first line is the base key itself and values come before subkeys, so the Server's value is
  // at index 1.
  dump.erase(dump.begin() + 1);
  EXPECT_EQ(dump, expected);
}

TEST_F(RegistryStore, ASaveThatFailsAtAnyWriteLeavesTheRegistryAndTheDataFileAsTheyWere) {
  FillModel();
  ASSERT_TRUE(server_->Options.Log->Open());  // a save logs only to an open log
  ASSERT_TRUE(Save());
  // Back to the data file, then switched to the registry again with changes.
  server_->Options.DataLocation = runtime::DataLocationIniFile;
  ASSERT_TRUE(Save());
  std::string dataFile = dir_.ReadFile("Vortan.ini");
  Lines registry = Dump();
  // A deletion, an addition and a changed number make the next save differ from the stored state;
  // without them a partial write could go unnoticed.
  ASSERT_TRUE(server_->DeleteGroup("g1"));
  std::int32_t position = 0;
  ASSERT_NE(server_->AddUser("carl", position), nullptr);
  server_->Options.Port = 2222;
  server_->Options.DataLocation = runtime::DataLocationRegistry;

  int failures = 0;
  // n writes are let through and the next one fails. When n reaches the number of writes that a
  // save makes, nothing fails, the save succeeds and the loop ends.
  for (int n = 0;; ++n) {
    registry_.FailWriteAfter(n);
    bool saved = Save();
    // Disarmed at once, before the result is looked at, so the failure cannot reach a later write.
    registry_.FailWriteAfter(-1);
    if (saved) break;
    SCOPED_TRACE(n);
    ++failures;
    ASSERT_EQ(Dump(), registry);
    ASSERT_EQ(dir_.ReadFile("Vortan.ini"), dataFile);
    ASSERT_EQ(Messages("logs/round.txt").back(),
              "Nothing was saved to registry; it was left as it was.");
    // Ends the loop if no save ever succeeds.
    ASSERT_LT(n, 1000);
  }
  // Every write of the save was made to fail once.
  EXPECT_GT(failures, 40);
  EXPECT_EQ(Messages("logs/round.txt").back(), "All data was successfully saved to registry.");
  EXPECT_EQ(dir_.ReadFile("Vortan.ini"), "[General]\r\nDataLocation=1\r\n");
  EXPECT_NE(Dump(), registry);
}

// The save writes a copy taken under ModelLock and writes it without the lock: FTP sessions
// and the administration go on while the store is busy, and what they change meanwhile is
// the next save's.
TEST_F(RegistryStore, ASaveWritesItsCopyWhileTheModelStaysFreeForOthers) {
  FillModel();
  Lines before = Describe(*server_);
  bool changedDuringTheSave = false;
  // The hook runs inside the save, just before the commit, when the copy has been taken.
  registry_.BeforeCommitForTests([&] {
    // The attempt runs on another thread because ModelLock is recursive: a thread that already
    // holds it would simply get it again. try_to_lock is used since get() waits for the result
    // inside the save, so a blocking lock would hang if the save still held it.
    changedDuringTheSave = std::async(std::launch::async, [&] {
                             std::unique_lock<std::recursive_mutex> model(server_->ModelLock,
                                                                          std::try_to_lock);
                             if (!model.owns_lock()) return false;
                             std::int32_t position = 0;
                             return server_->AddUser("late", position) != nullptr;
                           }).get();
  });
  ASSERT_TRUE(Save());
  // The hook refers to local variables of this test and must not outlive them.
  registry_.BeforeCommitForTests(nullptr);
  EXPECT_TRUE(changedDuringTheSave);
  // late is in the live model, but the copy was taken before it was added, so the restart below
  // finds two users.
  ASSERT_EQ(server_->UserCount, 3);

  Restart();
  ASSERT_TRUE(Load());
  EXPECT_EQ(server_->UserCount, 2);
  Lines loaded = Describe(*server_);
  before[0].replace(before[0].find("NextPasvPort=1023"), 17, "NextPasvPort=1999");
  EXPECT_EQ(loaded, before);
}

TEST_F(RegistryStore, DeletedGroupsUsersAndMasksStayDeleted) {
  FillModel();
  // Seven more than FillModel's two make nine masks. Cutting them to three later leaves six stored
  // values that the next save has to remove.
  for (int i = 0; i < 7; ++i)
    settings::LoadServerIPAccess(*server_, "1|9.9.9." + std::to_string(i));
  ASSERT_TRUE(Save());
  ASSERT_TRUE(Load());
  ASSERT_EQ(server_->IPAccess.size(), 9u);
  ASSERT_TRUE(server_->DeleteGroup("g1"));
  model::UserNode* ann = server_->UserAt(1);
  ASSERT_TRUE(ann->DeleteIPAccess(2));
  server_->IPAccess.resize(3);
  // Deleted while a connection holds it: not stored.
  std::vector<model::GroupNode*> held;
  // AcquireUser keeps bob alive past DeleteUser, and ReleaseUser comes after the save, so the save
  // meets a deleted record that still exists.
  model::UserNode* bob = server_->AcquireUser("bob", held);
  ASSERT_NE(bob, nullptr);
  ASSERT_TRUE(server_->DeleteUser("bob"));
  ASSERT_TRUE(Save());
  server_->ReleaseUser(bob, held);

  Restart();
  ASSERT_TRUE(Load());
  ASSERT_EQ(server_->GroupCount, 1);
  EXPECT_EQ(server_->GroupAt(1)->Name, "g2");
  ASSERT_EQ(server_->UserCount, 1);
  ann = server_->UserAt(1);
  EXPECT_EQ(model::UserGroupsString(*ann), "g2|");
  ASSERT_EQ(ann->IPAccessCount(), 2u);
  EXPECT_EQ(ann->IPAccess[1].Mask, "3.3.3.3");
  EXPECT_EQ(server_->IPAccess.size(), 3u);

  Lines dump = Dump();
  std::string base(kBase);
  auto count = [&](const std::string& prefix) {
    return std::count_if(dump.begin(), dump.end(), [&](const std::string& line) {
      return line.rfind(base + prefix, 0) == 0;
    });
  };
  // Without a bar at its end the prefix also covers subkeys, so nothing below g1 may be left. The
  // bar after IPAccess further down limits the count to values, as the key's own line ends before
  // it.
  EXPECT_EQ(count("\\Groups\\g1"), 0);
  EXPECT_EQ(count("\\Users\\bob"), 0);
  EXPECT_EQ(count("\\Users\\Ann\\IPAccess|"), 2);
  EXPECT_EQ(count("\\IPAccess|"), 3);
}

TEST_F(RegistryStore, ANameHoldingABackslashNeverNestsKeysAndComesBackExactly) {
  // Beside DataLocation the data file holds what an earlier save to it left.
  dir_.WriteFile("Vortan.ini", "[General]\r\nDataLocation=1\r\nServerName=Old\r\n");
  ASSERT_TRUE(Load());  // also opens the log
  std::int32_t position = 0;
  ASSERT_NE(server_->AddGroup("g1", position), nullptr);
  // Written as it is, this name would be the path of the IPAccess subkey of g1, and the two
  // records would mix. dom\ann would likewise become a key below dom.
  ASSERT_NE(server_->AddGroup("g1\\IPAccess", position), nullptr);
  ASSERT_NE(server_->AddUser("dom\\ann", position), nullptr);
  ASSERT_NE(server_->AddUser("zed", position), nullptr);
  EXPECT_TRUE(Save());
  EXPECT_EQ(dir_.ReadFile("Vortan.ini"), "[General]\r\nDataLocation=1\r\n");
  Lines dump = Dump();
  std::string base(kBase);
  for (const std::string& line : dump) {
    // Neither name makes a key below another record's.
    EXPECT_EQ(line.rfind(base + "\\Users\\dom\\", 0), std::string::npos) << line;
    // The key itself belongs to g1 and is expected; a value in it is not, since g1 has no masks.
    EXPECT_EQ(line.rfind(base + "\\Groups\\g1\\IPAccess|", 0), std::string::npos) << line;
  }
  Restart();
  ASSERT_TRUE(Load());
  ASSERT_EQ(server_->GroupCount, 2);
  EXPECT_EQ(server_->GroupAt(1)->Name, "g1");
  EXPECT_EQ(server_->GroupAt(2)->Name, "g1\\IPAccess");
  ASSERT_EQ(server_->UserCount, 2);
  EXPECT_EQ(server_->UserAt(1)->Login, "dom\\ann");
  EXPECT_EQ(server_->UserAt(2)->Login, "zed");
}

}  // namespace
