/*
 * Runs settings::LoadData and settings::SaveData against a real server object, registry store and
 * ini file, set up in a new temporary directory for each test. A test writes ini text or fills the
 * server by hand, loads or saves, and then compares server fields, list counts and log messages.
 * The server gets the drive form of the directory while the helpers use the host path, so both
 * sides reach the same files. Tests that loop over cases keep one server throughout, so each case
 * starts from what the previous one left unless it resets a field itself.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace {

using runtime::Server;

class SettingsStore : public ::testing::Test {
 protected:
  SettingsStore() : registry_(dir_.Path() + "/registry.db"), server_(dir_.DrivePath(), registry_) {}

  // Replaces the whole file, so a case sees only its own entries. The bytes go out unchanged,
  // which keeps the \r\n line ends as written in the test.
  void WriteIni(const std::string& text) { dir_.WriteFile("Vortan.ini", text); }

  bool Load() {
    return settings::LoadData(server_, settings::kDataFileName);
  }
  bool Save() {
    return settings::SaveData(server_, settings::kDataFileName);
  }

  // The messages of a log file, without their date and tag.
  std::vector<std::string> Messages(const std::string& relative) const {
    // A log that does not exist reads as empty text and gives an empty vector.
    std::vector<std::string> messages;
    std::istringstream in(dir_.ReadFile(relative));
    for (std::string line; std::getline(in, line);) {
      // getline splits at \n alone, so the \r of a \r\n line end would otherwise stay on the
      // message and break exact comparisons.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The separator is six characters long, hence cut + 6: "x -::- Saved" gives "Saved". A line
      // without it is kept whole.
      std::string::size_type cut = line.find(" -::- ");
      messages.push_back(cut == std::string::npos ? line : line.substr(cut + 6));
    }
    return messages;
  }

  // Declaration order matters: registry_ and server_ take their paths from dir_, and server_ also
  // takes registry_. Destruction runs in reverse, so the directory is removed last.
  testing_support::TempDir dir_;
  platform::RegistryStore registry_;
  Server server_;
};

TEST_F(SettingsStore, ADataFileThatCannotBeReadLeavesTheModelAndTellsWhetherItWasMissing) {
  struct Case {
    const char* name;
    bool present;
    bool failed;
    const char* message;
  } cases[] = {
      {"missing", false, false, "Failed to open general initialization file. Error 2"},
      {"held open", true, true, "Failed to open general initialization file. Error 32"},
  };
  // The load opens the log with what it holds; a new server's log is disabled.
  server_.Options.Log->EnableLogging = true;
  std::int32_t position = 0;
  ASSERT_NE(server_.AddUser("ann", position), nullptr);
  // Differs from the 21 in the ini text, so a failed load that still applied the port would be
  // noticed.
  server_.Options.Port = 2121;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one iteration only, because the load after the loop must be able to open the file
    // again.
    platform::File holder;
    if (c.present) {
      WriteIni("[General]\r\nPort=21\r\n");
      ASSERT_TRUE(holder.Open(dir_.DrivePath() + "/Vortan.ini", platform::AccessRead,
                              platform::ShareRead, platform::Disposition::OpenExisting));
    }
    // Starts from the opposite of the expected value, so a load that never sets the flag fails the
    // check in both cases.
    server_.LastLoadFailed = !c.failed;
    EXPECT_FALSE(Load());
    EXPECT_EQ(server_.LastLoadFailed, c.failed);
    EXPECT_EQ(Messages("logs/def_log.txt").back(), c.message);
    EXPECT_EQ(server_.UserCount, 1);
    EXPECT_EQ(server_.Options.Port, 2121);
  }
  // Readable again: the next load clears the mark.
  ASSERT_TRUE(Load());
  EXPECT_FALSE(server_.LastLoadFailed);
  EXPECT_EQ(server_.Options.Port, 21);
}

// A load or a save that fails as a whole is also shown on standard error, where it is seen
// even with the log file off; bad entries, successes and a data file not written yet (which the
// server thread tells in words of its own) stay in the file alone.
TEST_F(SettingsStore, AFailedLoadOrSaveAsAWholeIsShownOnStandardErrorToo) {
  std::vector<std::string> shown;
  // Captures the vector by reference, so clearing it before each case leaves only that case's
  // lines.
  server_.Options.Log->SetStateOutput([&shown](const std::string& line) { shown.push_back(line); });
  const std::string dataFile = dir_.Path() + "/Vortan.ini";
  // The order of the cases counts: the first needs the ini to be absent, and later ones create it.
  // The lambdas run in the loop below, not while the array is built.
  struct Case {
    const char* name;
    std::function<bool()> run;
    bool succeeds;
    std::vector<std::string> expected;
  } cases[] = {
      {"no data file", [&] { return Load(); }, false, {}},
      {"a data file held open", [&] {
         WriteIni("[General]\r\n");
         // The result of Load is computed before this local is destroyed, so the file stays held
         // for the whole load.
         platform::File holder;
         EXPECT_TRUE(holder.Open(dir_.DrivePath() + "/Vortan.ini", platform::AccessRead,
                                 platform::ShareRead, platform::Disposition::OpenExisting));
         return Load();
       }, false, {"Failed to open general initialization file. Error 32"}},
      {"a bad entry", [&] {
         // The entry is bad, yet the load as a whole still returns true and shows nothing.
         WriteIni("[General]\r\nIPAccess_1=9|x\r\n");
         return Load();
       }, true, {}},
      {"a save that succeeds", [&] { return Save(); }, true, {}},
      {"a data file that cannot be replaced", [&] {
         std::filesystem::remove(dataFile);
         // A directory under the data file's name blocks the save. It must be removed afterwards
         // to free the name.
         std::filesystem::create_directory(dataFile);
         bool saved = Save();
         std::filesystem::remove(dataFile);
         return saved;
       }, false, {"Failed to open initialization file for writing. Error 5"}},
      {"a registry that takes no write", [&] {
         // Sends the save to the registry, where the forced write failure can take effect; both
         // settings are put back before returning.
         server_.Options.DataLocation = runtime::DataLocationRegistry;
         registry_.FailWriteAfter(0);
         bool saved = Save();
         registry_.FailWriteAfter(-1);
         server_.Options.DataLocation = runtime::DataLocationIniFile;
         return saved;
       }, false, {"Nothing was saved to registry; it was left as it was."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    bool succeeded = c.run();
    EXPECT_EQ(succeeded, c.succeeds);
    EXPECT_EQ(shown, c.expected);
  }
}

TEST_F(SettingsStore, DataLocationOtherThanOneReadsAsTheDataFile) {
  // 4294967297 is 2^32 + 1, which would become 1 if cut to 32 bits; expecting 0 shows that it must
  // not be taken for the registry.
  struct Case {
    const char* stored;
    std::int32_t location;
    const char* serverName;  // the registry holds nothing yet, so "1" keeps the name in memory
  } cases[] = {
      {"0", 0, "From file"}, {"7", 0, "From file"}, {"-1", 0, "From file"},
      {"4294967297", 0, "From file"}, {"", 0, "From file"}, {"x", 0, "From file"},
      {"1", 1, "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    WriteIni(std::string("[General]\r\nDataLocation=") + c.stored + "\r\nServerName=From file\r\n");
    // Reset for each case, since an earlier load has already stored "From file" here.
    server_.Options.ServerName = "before";
    EXPECT_TRUE(Load());
    EXPECT_EQ(server_.Options.DataLocation, c.location);
    EXPECT_FALSE(server_.LastLoadFailed);
    EXPECT_EQ(server_.Options.ServerName, c.serverName);
  }
}

TEST_F(SettingsStore, EveryLoadReplacesTheListsAndCounts) {
  WriteIni("[General]\r\nIPAccess_1=1|1.2.3.4\r\nLink_1=1|a|C:/a|C:/b\r\n"
           "[Group_1]\r\nName=g1\r\n[Group_2]\r\nName=g2\r\n"
           "[User_1]\r\nLogin=a\r\nGroups=g1|g2|\r\n[User_2]\r\nLogin=b\r\n"
           "[User_3]\r\nLogin=c\r\n");
  // The second pass loads the same file again; adding instead of replacing would give 6 users and
  // 4 groups.
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(Load());
    EXPECT_EQ(server_.UserCount, 3);
    EXPECT_EQ(server_.GroupCount, 2);
    EXPECT_EQ(server_.IPAccess.size(), 1u);
    EXPECT_EQ(server_.Links.Count(), 1);
    EXPECT_EQ(model::UserGroupsString(*server_.UserAt(1)), "g1|g2|");
  }
}

TEST_F(SettingsStore, ARecordThatAConnectionHoldsSurvivesTheLoadAndTakesWhatIsStored) {
  std::int32_t position = 0;
  std::string mask;
  bool allow = false;
  model::GroupNode* group = server_.AddGroup("g", position);
  model::UserNode* held = server_.AddUser("ann", position);
  model::UserAddGroups(*held, server_.Groups, "g");
  held->AddIPAccess("1|9.9.9.9", mask, allow);
  std::vector<model::GroupNode*> sessionGroups;
  ASSERT_EQ(server_.AcquireUser("ann", sessionGroups), held);
  // Neither held by a connection nor present in the ini below, so the load must drop it and leave
  // a count of 1.
  ASSERT_NE(server_.AddUser("gone", position), nullptr);

  WriteIni("[Group_1]\r\nName=g\r\nIPAccess_1=1|1.1.1.1\r\n"
           "[User_1]\r\nLogin=ann\r\nGroups=g|\r\nIPAccess_1=0|2.2.2.2\r\n");
  ASSERT_TRUE(Load());
  EXPECT_EQ(server_.UserCount, 1);
  // Compares addresses: the connection still has this pointer, so the record must be updated in
  // place, not recreated.
  EXPECT_EQ(server_.UserAt(1), held);
  EXPECT_EQ(server_.GroupAt(1), group);
  ASSERT_EQ(held->IPAccessCount(), 1u);
  EXPECT_EQ(held->IPAccess[0].Mask, "2.2.2.2");
  EXPECT_EQ(group->IPAccessCount(), 1u);
  EXPECT_EQ(model::UserGroupsString(*held), "g|");
  server_.ReleaseUser(held, sessionGroups);
}

TEST_F(SettingsStore, AStoredTextWithAControlByteTakesItsDefaultWithAMessage) {
  struct Case {
    const char* key;
    std::string (*field)(Server&);
    const char* expected;
  } cases[] = {
      {"ServerName", [](Server& s) { return s.Options.ServerName; }, "LocalServer"},
      {"ListingMask", [](Server& s) { return s.Options.ListingMask; }, "rw-rw-rw-"},
      {"SystReply", [](Server& s) { return s.Options.SystReply; }, "UNIX Type: L8"},
      {"IP", [](Server& s) { return s.Options.IP; }, "127.0.0.1"},
      {"PasvIP", [](Server& s) { return s.Options.PasvIP; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Nine characters, so that only the control byte is wrong for ListingMask.
    std::string value = "rw-\x02rw-rw";
    WriteIni(std::string("[General]\r\n") + c.key + "=" + value + "\r\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(c.field(server_), c.expected);
    std::vector<std::string> messages = Messages("logs/log.txt");
    // Guards the size() - 2 below, which would wrap around on a shorter list. Counting from the
    // end finds this load's message whatever earlier cases logged.
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2], std::string(c.key) + " (" + value + ") is incorrect.");
  }
}

TEST_F(SettingsStore, ALogFileWithAControlByteFallsBackBelowTheMainFolder) {
  // The hex escape stops at the dot, which is no hex digit, so exactly one control byte is
  // embedded.
  WriteIni("[General]\r\nLogFile=" + dir_.DrivePath() + "/other\x01.txt\r\n");
  ASSERT_TRUE(Load());
  EXPECT_EQ(server_.Options.Log->GetPath(), dir_.DrivePath() + "\\logs\\log.txt");
  // The rejected path is logged in the fallback file itself, as its first message.
  EXPECT_EQ(Messages("logs/log.txt").front(),
            "LogFile (" + dir_.DrivePath() + "/other\x01.txt) is incorrect.");
}

}  // namespace
