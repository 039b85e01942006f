/*
 * Drives loading and saving of the settings through the data file Vortan.ini, with a real Server
 * on a temporary folder. A test either writes the file text and loads it, or builds a model and
 * saves it, then compares the model, the exact file text or the log messages. Repeated loads run
 * on the same Server, so they also show that a load replaces what the one before it left. A load
 * opens the log itself, while a save on a new Server needs OpenLog first if its messages are to be
 * read.
 */
#include "settings/data_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "model/helpers.h"
#include "platform/file_system.h"
#include "platform/password_hash.h"
#include "platform/registry.h"
#include "settings/settings_store.h"
#include "tests/support/temp_dir.h"

namespace {

using runtime::Server;

// The members depend on each other in declaration order: the server is built from the folder and
// the registry, and is destroyed before them. The pub directory is made here because a right on a
// directory that does not exist is refused.
class DataFile : public ::testing::Test {
 protected:
  DataFile() : registry_(dir_.Path() + "/registry.db"), server_(dir_.DrivePath(), registry_) {
    mkdir((dir_.Path() + "/pub").c_str(), 0700);
  }

  std::string Main() const { return dir_.DrivePath(); }
  std::string Pub() const { return dir_.DrivePath() + "/pub"; }
  // The directory as a stored right names it: normalised.
  std::string PubKey() const {
    std::string key = Pub();
    model::DirAccessTree::NormalizePath(key);
    return key;
  }

  void WriteIni(const std::string& text) { dir_.WriteFile("Vortan.ini", text); }
  std::string Ini() const { return dir_.ReadFile("Vortan.ini"); }

  bool Load() {
    return settings::LoadData(server_, settings::kDataFileName);
  }
  bool Save() {
    return settings::SaveData(server_, settings::kDataFileName);
  }
  // For a save without a load first: the log of a new server is closed and disabled.
  void OpenLog(const std::string& relative = "logs/def_log.txt") {
    // Sets where Messages reads from, but not where the log writes: the default has to match the
    // log path of a new server, def_log.txt in logs. EnableLogging is set before Open because a
    // new server starts with it off.
    logFile_ = relative;
    server_.Options.Log->EnableLogging = true;
    server_.Options.Log->Open();
  }

  // The messages of the log, without their date and tag.
  std::vector<std::string> Messages() const {
    // The text after the separator is kept. The separator is 6 characters long with its blanks,
    // hence cut + 6. A line without it is kept whole, and the CR that getline leaves at the end is
    // removed first.
    std::vector<std::string> messages;
    std::istringstream in(dir_.ReadFile(logFile_));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::string::size_type cut = line.find(" -::- ");
      messages.push_back(cut == std::string::npos ? line : line.substr(cut + 6));
    }
    return messages;
  }

  // A small model of every kind of stored entry.
  void BuildModel() {
    model::IPAccessNode mask;
    mask.Mask = "10.*.*.*";
    server_.IPAccess.push_back(mask);
    // The location is stored in lower case with forward slashes: C:/FTP is saved as c:/ftp and
    // c:\pub as c:/pub, while the destination keeps its spelling.
    server_.Links.Insert("C:/FTP", model::LinkNode{"docs", "D:/shared", true});
    server_.VirtPaths.Insert("c:\\pub", model::VirtPathNode{"pub", "C:/srv", false});
    std::int32_t position = 0;
    std::string path, text;
    bool allow = false;
    model::RightsValue rights = 0;
    model::GroupNode* web = server_.AddGroup("Web", position);
    web->AddIPAccess("1|127.0.0.1", text, allow);
    web->AddDirAccess(position, "23|" + Pub(), path, rights);
    // Deleted while a connection holds it: not stored.
    model::GroupNode* gone = server_.AddGroup("Gone", position);
    gone->RefCount = 1;
    server_.DeleteGroup("Gone");
    model::UserNode* ann = server_.AddUser("Ann", position);
    // The group is found without regard to case and is saved under its own spelling, Web.
    model::UserAddGroups(*ann, server_.Groups, "web");
    ann->AddIPAccess("0|192.168.*.*", text, allow);
    ann->AddDirAccess(position, "1|" + Pub(), path, rights);
    model::UserNode* bob = server_.AddUser("bob", position);
    // As with Gone, the deleted record is still held, and the save has to pass over it. Cy is then
    // saved as User_2, without a gap in the numbers.
    bob->RefCount = 1;
    server_.DeleteUser("bob");
    model::UserNode* cy = server_.AddUser("Cy", position);
    cy->Disabled = true;
    cy->MaxUsers = 0;
  }

  testing_support::TempDir dir_;
  platform::RegistryStore registry_;
  Server server_;
  // Where the load puts the log when the file names none.
  std::string logFile_ = "logs/log.txt";
};

TEST_F(DataFile, BadEntriesOfEveryKindAreLoggedAndSkipped) {
  std::string missing = Main() + "/missing";
  // Good entries follow bad ones in the same list, so an entry that ended its list instead of
  // being skipped would lower the counts checked below. IPAccess_3 after the refused IPAccess_2 is
  // such a case, and so is DirAccess_3 after two refused rights.
  WriteIni("[General]\r\n"
           "ServerName=Bad\x01" "Name\r\n"
           "ListingMask=rwx\r\n"
           "IPAccess_1=1|10.0.0.*\r\n"
           "IPAccess_2=1|300.0.0.1\r\n"
           "IPAccess_3=0|192.168.1.1\r\n"
           "Link_1=1|docs|C:\\ftp|D:\\shared\r\n"
           "Link_2=1|bad*name|C:\\ftp\\x|D:\\y\r\n"
           "VirtPath_1=1|v?|C:/a|C:/b\r\n"
           "VirtPath_2=0|pub|C:/pub|" + Pub() + "\r\n"
           "[Group_1]\r\nName=staff\r\nIPAccess_1=2|1.2.3.4\r\n"
           "DirAccess_1=7|" + missing + "\r\nDirAccess_2=300|" + Pub() + "\r\n"
           "DirAccess_3=5|" + Pub() + "\r\n"
           "[Group_2]\r\nName=STAFF\r\nIPAccess_1=1|1.2.3.4\r\n"
           "[Group_3]\r\nName=a|b\r\n"
           "[Group_4]\r\nName=web\r\n"
           "[User_1]\r\nLogin=ann\r\nGroups=web|nosuch|STAFF|\r\nIPAccess_1=1|*.*.*\r\n"
           "DirAccess_1=01|" + Pub() + "\r\n"
           "[User_2]\r\nLogin=ANN\r\nPassword=x\r\n"
           "[User_3]\r\nLogin=bob\r\nPassword=pass\x01word\r\nDisabled=0\r\n");
  ASSERT_TRUE(Load());

  const std::string rest = ") is incorrect either generally or according to the previous ones.";
  // The entry as written, with the section and key it was read from.
  auto left = [](const std::string& section, const std::string& key, const std::string& value) {
    // Quotes the value as the file has it, backslashes included, while the syntax message before
    // it has the path already turned to forward slashes, as Link_2 shows.
    return "Section " + section + ", key " + key + ": the value (" + value +
           ") cannot be kept; the entry is left out.";
  };
  // The list is exact, so order and silence count too: general entries come before groups and
  // groups before users, and neither the bad ListingMask nor the unknown group nosuch is logged.
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            "ServerName (Bad\x01" "Name) is incorrect.",
                            "IP pattern (1|300.0.0.1) is incorrect.",
                            "Link syntax (1|bad*name|C:/ftp/x|D:/y) is incorrect.",
                            left("General", "Link_2", "1|bad*name|C:\\ftp\\x|D:\\y"),
                            "Virtual path syntax (1|v?|C:/a|C:/b) is incorrect.",
                            left("General", "VirtPath_1", "1|v?|C:/a|C:/b"),
                            "IP pattern (2|1.2.3.4) is incorrect.",
                            "Directory path (7|" + missing + rest,
                            left("Group_1", "DirAccess_1", "7|" + missing),
                            "Directory path (300|" + Pub() + rest,
                            left("Group_1", "DirAccess_2", "300|" + Pub()),
                            "Group name (STAFF" + rest,
                            "Group name (a|b" + rest,
                            "IP pattern (1|*.*.*) is incorrect.",
                            "Directory path (01|" + Pub() + rest,
                            left("User_1", "DirAccess_1", "01|" + Pub()),
                            "User login (ANN" + rest,
                            "Password is incorrect.",
                            "All data was successfully loaded from data file.",
                        }));

  // A refused ServerName falls back to the value for a missing one, LocalServer, not to the name
  // of a new server, which is Local Server with a blank.
  EXPECT_EQ(server_.Options.ServerName, "LocalServer");
  EXPECT_EQ(server_.Options.ListingMask, "rw-rw-rw-");
  ASSERT_EQ(server_.IPAccess.size(), 2u);
  EXPECT_EQ(model::IPAccessEntryText(server_.IPAccess[1]), "0|192.168.1.1");
  std::string location;
  ASSERT_EQ(server_.Links.Count(), 1);
  EXPECT_EQ(server_.Links.GetByIndex(0, location)->Destination, "D:/shared");
  EXPECT_EQ(location, "c:/ftp");
  EXPECT_EQ(server_.VirtPaths.Count(), 1);
  ASSERT_EQ(server_.GroupCount, 2);
  model::GroupNode* staff = server_.GroupAt(1);
  EXPECT_EQ(staff->Name, "staff");
  EXPECT_EQ(staff->IPAccessCount(), 0u);
  EXPECT_EQ(staff->DirAccessCount(), 1u);
  ASSERT_EQ(server_.UserCount, 2);
  model::UserNode* ann = server_.UserAt(1);
  // The user's own order is kept, with the spelling of the group records; nosuch is dropped.
  EXPECT_EQ(model::UserGroupsString(*ann), "web|staff|");
  EXPECT_EQ(ann->IPAccessCount(), 0u);
  EXPECT_EQ(ann->DirAccessCount(), 0u);
  // A password that cannot be kept leaves no way in.
  model::UserNode* bob = server_.UserAt(2);
  EXPECT_EQ(bob->Password, "");
  // The file says Disabled=0, so the true value comes from the refused password.
  EXPECT_TRUE(bob->Disabled);
}

// What a load leaves, in one line: server masks, links, groups with their entry counts,
// users with theirs.
std::string Summary(Server& server) {
  // GroupAt and UserAt count from 1 and return null past the end, which ends the loops. A group
  // with two masks and one right reads a(2,1).
  std::string text = "ip=" + std::to_string(server.IPAccess.size()) +
                     " links=" + std::to_string(server.Links.Count()) + " groups=";
  for (unsigned n = 1; model::GroupNode* group = server.GroupAt(n); ++n) {
    text += group->Name + "(" + std::to_string(group->IPAccessCount()) + "," +
            std::to_string(group->DirAccessCount()) + ")";
  }
  text += " users=";
  for (unsigned n = 1; model::UserNode* user = server.UserAt(n); ++n) {
    text += user->Login + "(" + std::to_string(user->IPAccessCount()) + "," +
            std::to_string(user->DirAccessCount()) + ")";
  }
  return text;
}

TEST_F(DataFile, ListsAndSectionsEndAtTheFirstMissingOrEmptyNumber) {
  const std::string dir = "=1|" + Pub() + "\r\n";
  // A missing or empty numbered key ends a list, and later numbers are not read: IPAccess_1 and
  // IPAccess_3 around an empty IPAccess_2 give one mask. A refused entry does not end it: with
  // IPAccess_2=bad the third mask still counts, hence a(2,1), where the single right is
  // DirAccess_1 because DirAccess_2 is missing. Sections follow the same rule by their Name or
  // Login.
  struct Case {
    std::string ini;
    std::string expected;
  } cases[] = {
      {"[General]\r\nIPAccess_1=1|1.1.1.1\r\nIPAccess_2=\r\nIPAccess_3=1|3.3.3.3\r\n",
       "ip=1 links=0 groups= users="},
      {"[General]\r\nIPAccess_2=1|2.2.2.2\r\nLink_1=1|a|C:/a|C:/b\r\nLink_3=1|c|C:/c|C:/d\r\n",
       "ip=0 links=1 groups= users="},
      {"[Group_1]\r\nName=a\r\n[Group_3]\r\nName=c\r\n", "ip=0 links=0 groups=a(0,0) users="},
      {"[Group_1]\r\nName=a\r\n[Group_2]\r\nName=\r\n[Group_3]\r\nName=c\r\n",
       "ip=0 links=0 groups=a(0,0) users="},
      {"[Group_1]\r\nName=a\r\n[Group_2]\r\nName=A\r\n[Group_3]\r\nName=c\r\n",
       "ip=0 links=0 groups=a(0,0)c(0,0) users="},
      {"[Group_1]\r\nName=a\r\nIPAccess_1=1|1.1.1.1\r\nIPAccess_2=bad\r\nIPAccess_3=1|3.3.3.3\r\n"
       "DirAccess_1" + dir + "DirAccess_3" + dir,
       "ip=0 links=0 groups=a(2,1) users="},
      {"[User_1]\r\nLogin=x\r\n[User_2]\r\nLogin=X\r\n[User_3]\r\nLogin=y\r\nDirAccess_1" + dir +
           "DirAccess_2=\r\nDirAccess_3" + dir + "[User_4]\r\nLogin=\r\n[User_5]\r\nLogin=z\r\n",
       "ip=0 links=0 groups= users=x(0,0)y(0,1)"},
  };
  for (const Case& c : cases) {
    // One server takes the loads in turn, so a load that added to the lists instead of replacing
    // them would fail from the second case on.
    WriteIni(c.ini);
    ASSERT_TRUE(Load());
    EXPECT_EQ(Summary(server_), c.expected) << c.ini;
  }
}

TEST_F(DataFile, GeneralOptionsTakeTheirMissingValueOrTheirCheckedValue) {
  using Field = std::function<std::string(Server&)>;
  auto& options = server_.Options;
  auto number = [](auto value) { return model::IntToStr(value); };
  std::map<std::string, Field> fields = {
      {"Port", [&](Server&) { return number(options.Port); }},
      {"LogRotation", [&](Server&) { return number(options.Log->LogRotation.load()); }},
      {"LogInfo", [&](Server&) { return number(options.Log->LogInfo.load()); }},
      {"LogFile", [&](Server&) { return options.Log->GetPath(); }},
      {"EnableLogging", [&](Server&) { return model::BoolToStr(options.Log->EnableLogging); }},
      {"SessionTimeOut", [&](Server&) { return number(options.SessionTimeOut); }},
      {"MaxUsers", [&](Server&) { return number(options.MaxUsers); }},
      {"MaxDownSpeed", [&](Server&) { return number(options.MaxDownSpeed); }},
      {"Pasv", [&](Server&) {
         // The load settles these ports against one another, so they are checked together.
         return number(options.HighPasvPort) + "/" + number(options.LowPasvPort) + "/" +
                number(options.NextPasvPort);
       }},
      {"ListingMask", [&](Server&) { return options.ListingMask; }},
      {"IP", [&](Server&) { return options.IP; }},
      {"PasvIP", [&](Server&) { return options.PasvIP; }},
      {"ServerName", [&](Server&) { return options.ServerName; }},
      {"SystReply", [&](Server&) { return options.SystReply; }},
      {"AutoStart", [&](Server&) { return model::BoolToStr(options.AutoStart); }},
      {"AllowPasv", [&](Server&) { return model::BoolToStr(options.AllowPasv); }},
      {"AllowAnonymous", [&](Server&) { return model::BoolToStr(options.AllowAnonymous); }},
  };
  std::string longText(10000, 'x');
  struct Case {
    std::string lines;
    std::string field;
    std::string expected;
  } cases[] = {
      {"Port=0", "Port", "21"},
      {"Port=70000", "Port", "21"},
      {"Port=65558", "Port", "21"},
      {"Port=2121", "Port", "2121"},
      {"LogRotation=5", "LogRotation", "0"},
      {"LogRotation=-1", "LogRotation", "0"},
      {"LogRotation=4", "LogRotation", "4"},
      {"LogInfo=16", "LogInfo", "3"},
      {"LogInfo=15", "LogInfo", "15"},
      {"", "LogFile", Main() + "\\logs\\log.txt"},
      {"", "EnableLogging", "1"},
      {"EnableLogging=0", "EnableLogging", "0"},
      {"SessionTimeOut=-3", "SessionTimeOut", "1"},
      {"", "SessionTimeOut", "1"},
      {"MaxUsers=4294967297", "MaxUsers", "0"},
      {"MaxUsers=2147483647", "MaxUsers", "2147483647"},
      {"", "MaxUsers", "0"},
      {"MaxDownSpeed=-5", "MaxDownSpeed", "0"},
      {"", "Pasv", "65535/1024/1023"},
      {"HighPasvPort=1500\r\nLowPasvPort=2000", "Pasv", "1500/1499/1498"},
      {"HighPasvPort=1\r\nLowPasvPort=5", "Pasv", "1/1/0"},
      {"HighPasvPort=2000\r\nLowPasvPort=2000", "Pasv", "2000/2000/1999"},
      {"HighPasvPort=0\r\nLowPasvPort=0", "Pasv", "65535/65534/65533"},
      {"ListingMask=rwxr-x---", "ListingMask", "rwxr-x---"},
      {"ListingMask=rwx", "ListingMask", "rw-rw-rw-"},
      {"", "IP", ""},
      {"IP=", "IP", ""},
      {"IP=10.0.0", "IP", "127.0.0.1"},
      {"IP=10.0.0.1", "IP", "10.0.0.1"},
      {"PasvIP=10.0.0", "PasvIP", ""},
      {"PasvIP=10.0.0.2", "PasvIP", "10.0.0.2"},
      {"", "ServerName", "LocalServer"},
      {"ServerName=", "ServerName", ""},
      {"ServerName=\" padded \"", "ServerName", " padded "},
      {"SystReply=" + longText, "SystReply", longText},
      {"", "AutoStart", "1"},
      {"AutoStart=x", "AutoStart", "0"},
      {"", "AllowPasv", "1"},
      {"AllowAnonymous=7", "AllowAnonymous", "1"},
      {"", "AllowAnonymous", "0"},
  };
  for (const Case& c : cases) {
    WriteIni("[General]\r\n" + c.lines + "\r\n");
    ASSERT_TRUE(Load());
    EXPECT_EQ(fields.at(c.field)(server_), c.expected) << c.lines;
  }
}

TEST_F(DataFile, UserSettingsTakeTheirMissingValueOrTheirCheckedValue) {
  // User_1 names nothing but its login and so shows the values of missing keys; User_2 sets them,
  // some out of range; the last two vary StartPath.
  WriteIni("[User_1]\r\nLogin=Ann\r\n"
           "[User_2]\r\nLogin=bo\r\nStartPath=" + Pub() + "\r\nMaxDownSpeed=-1\r\nMaxUpSpeed=7\r\n"
           "MaxUsers=4294967297\r\nMaxUsersPerIP=3\r\nSessionTimeOut=-3\r\nIdleTimeOut=9\r\n"
           "Disabled=0\r\nHideHidden=0\r\nLockInStartPath=0\r\nLoginCaseSensitive=2\r\n"
           "[User_3]\r\nLogin=cy\r\nStartPath=" + Pub() + "/\r\n"
           "[User_4]\r\nLogin=di\r\nStartPath=" + Main() + "/missing\r\n");
  ASSERT_TRUE(Load());
  auto line = [](model::UserNode& u) {
    return u.StartPath + " " + std::to_string(u.MaxDownSpeed) + " " +
           std::to_string(u.MaxUpSpeed) + " " + std::to_string(u.MaxUsers) + " " +
           std::to_string(u.MaxUsersPerIP) + " " + std::to_string(u.SessionTimeOut) + " " +
           std::to_string(u.IdleTimeOut) + " " + std::to_string(u.Disabled) +
           std::to_string(u.HideHidden) + std::to_string(u.LockInStartPath) +
           std::to_string(u.LoginCaseSensitive);
  };
  // The last four digits are the flags: Disabled, HideHidden and LockInStartPath are on when their
  // keys are missing, LoginCaseSensitive is off. A section without a Disabled key therefore gives
  // a disabled user.
  EXPECT_EQ(line(*server_.UserAt(1)), "C:/ 0 0 0 0 0 0 1110");
  // -1, 4294967297 and -3 become 0, and LoginCaseSensitive=2 counts as on.
  EXPECT_EQ(line(*server_.UserAt(2)), Pub() + " 0 7 0 3 0 9 0001");
  // pub exists, but with the trailing slash the path is not accepted, so the start path falls back
  // to C:/ just as for the missing directory.
  EXPECT_EQ(server_.UserAt(3)->StartPath, "C:/");
  EXPECT_EQ(server_.UserAt(4)->StartPath, "C:/");
}

TEST_F(DataFile, SaveWritesTheListedRecordsInTheirSectionsAndKeyOrder) {
  BuildModel();
  ASSERT_TRUE(Save());
  // Compares the whole text, so key order and line ends are fixed by it. No load ran first, so the
  // options are those of a new server, for example MaxUsers=5 where a load without the key gives
  // 0.
  EXPECT_EQ(Ini(),
            "[General]\r\n"
            "LogFile=" + Main() + "\\logs\\def_log.txt\r\n"
            "LogRotation=0\r\nLogInfo=3\r\nEnableLogging=0\r\nDataLocation=0\r\n"
            "ListingMask=rw-rw-rw-\r\nPasvIP=\r\nServerName=Local Server\r\nIP=127.0.0.1\r\n"
            "SystReply=UNIX Type: L8\r\nHighPasvPort=65535\r\nLowPasvPort=1024\r\n"
            "MaxDownSpeed=20\r\nMaxUpSpeed=20\r\nMaxUsers=5\r\nPort=21\r\nSessionTimeOut=1\r\n"
            "AutoStart=1\r\nAllowPasv=0\r\nAllowAnonymous=0\r\n"
            "IPAccess_1=0|10.*.*.*\r\n"
            "Link_1=1|docs|c:/ftp|D:/shared\r\n"
            "VirtPath_1=0|pub|c:/pub|C:/srv\r\n"
            "\r\n[Group_1]\r\nName=Web\r\nIPAccess_1=1|127.0.0.1\r\n"
            "DirAccess_1=23|" + PubKey() + "\r\n"
            "\r\n[User_1]\r\nLogin=Ann\r\nStartPath=C:/\r\nPassword=\r\nGroups=Web|\r\n"
                "MaxDownSpeed=20\r\nMaxUpSpeed=20\r\nMaxUsers=1\r\nMaxUsersPerIP=1\r\nSessionTimeOut=10\r\nIdleTimeOut=1\r\n"
                "Disabled=0\r\nHideHidden=1\r\nLockInStartPath=1\r\nLoginCaseSensitive=0\r\n"
                "IPAccess_1=0|192.168.*.*\r\nDirAccess_1=1|" + PubKey() + "\r\n"
            "\r\n[User_2]\r\nLogin=Cy\r\nStartPath=C:/\r\nPassword=\r\nGroups=\r\n"
                "MaxDownSpeed=20\r\nMaxUpSpeed=20\r\nMaxUsers=0\r\nMaxUsersPerIP=1\r\nSessionTimeOut=10\r\nIdleTimeOut=1\r\n"
                "Disabled=1\r\nHideHidden=1\r\nLockInStartPath=1\r\nLoginCaseSensitive=0\r\n");
  struct stat st {};
  ASSERT_EQ(stat((dir_.Path() + "/Vortan.ini").c_str(), &st), 0);
  // The mask drops the file type bits. The file holds the users' passwords, so group and others
  // get no access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DataFile, SaveThenLoadGivesBackTheSameSettings) {
  BuildModel();
  // Blanks at either end and quotes are what a plain reading of key=value could trim or strip, so
  // they test that the save quotes such text in a way the load undoes.
  server_.Options.ServerName = " padded \"name\"";
  server_.Options.SystReply = "UNIX ";
  server_.Options.Port = 2121;
  server_.Options.Log->EnableLogging = true;
  ASSERT_TRUE(Save());
  std::string first = Ini();
  ASSERT_TRUE(Load());
  EXPECT_EQ(server_.Options.ServerName, " padded \"name\"");
  EXPECT_EQ(server_.Options.SystReply, "UNIX ");
  EXPECT_EQ(Summary(server_), "ip=1 links=1 groups=Web(1,1) users=Ann(1,1)Cy(0,0)");
  // Saving the loaded model again must give the same bytes, so nothing drifts from one cycle to
  // the next.
  ASSERT_TRUE(Save());
  EXPECT_EQ(Ini(), first);
}

TEST_F(DataFile, AClearPasswordOfAnOlderFileLoadsAndIsSavedHashed) {
  WriteIni("[User_1]\r\nLogin=ann\r\nPassword=secret\r\nDisabled=0\r\n");
  ASSERT_TRUE(Load());
  model::UserNode* ann = server_.UserAt(1);
  ASSERT_NE(ann, nullptr);
  {
    // It logs in at once, before or after its hash is made (after the load, on threads of
    // their own, which take the model lock to put it in place).
    std::lock_guard<std::recursive_mutex> model(server_.ModelLock);
    EXPECT_TRUE(ann->CheckPassword("secret"));
    EXPECT_FALSE(ann->CheckPassword("Secret"));
    EXPECT_FALSE(ann->Disabled);
  }
  ASSERT_TRUE(Save());
  // The save writes only hashes, made first where they were not yet.
  EXPECT_TRUE(platform::IsPasswordHash(ann->Password));
  EXPECT_TRUE(ann->CheckPassword("secret"));
  EXPECT_NE(Ini().find("Password=" + ann->Password + "\r\n"), std::string::npos);
  EXPECT_EQ(Ini().find("secret"), std::string::npos);
  std::string hash = ann->Password;
  ASSERT_TRUE(Load());
  // A hash read from the file is taken as it is and not hashed a second time.
  EXPECT_EQ(server_.UserAt(1)->Password, hash);
}

TEST_F(DataFile, ASaveThatCannotReplaceTheFileKeepsItAndFails) {
  // prepare puts the obstacle in place. It gets a File owned by the loop, since the held-open case
  // lasts as long as that object stays open; the other two ignore it.
  struct Case {
    const char* name;
    std::function<void(platform::File&)> prepare;
    const char* message;
  } cases[] = {
      {"held open",
       [&](platform::File& file) {
         WriteIni("old");
         // The open handle shares reading but not writing, which is what makes the replacement
         // fail with error 32. A failed assertion here leaves this lambda, not the test.
         ASSERT_TRUE(file.Open(Main() + "/Vortan.ini", platform::AccessRead,
                               platform::ShareRead, platform::Disposition::OpenExisting));
       },
       "Failed to open initialization file for writing. Error 32"},
      {"read-only",
       [&](platform::File&) {
         WriteIni("old");
         chmod((dir_.Path() + "/Vortan.ini").c_str(), 0400);
       },
       "Failed to open initialization file for writing. Error 5"},
      {"a directory",
       [&](platform::File&) { mkdir((dir_.Path() + "/Vortan.ini").c_str(), 0700); },
       "Failed to open initialization file for writing. Error 5"},
  };
  OpenLog();
  BuildModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir_.Path() + "/Vortan.ini");
    platform::File holder;
    c.prepare(holder);
    // Counted before the save so that exactly one new message can be required.
    std::size_t before = Messages().size();
    EXPECT_FALSE(Save());
    holder.Close();
    std::vector<std::string> messages = Messages();
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_EQ(messages.back(), c.message);
    if (std::filesystem::is_regular_file(dir_.Path() + "/Vortan.ini")) {
      EXPECT_EQ(Ini(), "old");
    }
    // The half-written copy is gone too.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
  }
}

// A save killed before its new file took the old one's place leaves that file behind, a whole
// copy of the settings; the next save removes it, and writes a file that only its owner reads.
TEST_F(DataFile, EverySaveRemovesTheLeftoversOfKilledSavesAndKeepsTheFileToItsOwner) {
  // The names removed as leftovers have 12 hexadecimal digits between the data file's name, in
  // whatever letter case, and .tmp. The kept ones miss that form, one by its ending and one with
  // 10 digits.
  const std::vector<std::string> leftovers = {"Vortan.ini.0123456789ab.tmp",
                                              "vortan.INI.f0e1d2c3b4a5.tmp"};
  const std::vector<std::string> kept = {"Vortan.ini.bak", "Vortan.ini.0123456789.tmp"};
  // A save to the registry is included because it writes Vortan.ini too, to name the registry as
  // the location.
  const std::int32_t locations[] = {runtime::DataLocationIniFile,
                                     runtime::DataLocationRegistry};
  // With the mask at 0 the system removes no permission bits, so the 0600 found below is what the
  // save asked for. The mask belongs to the whole process, so the old one is kept for the end.
  mode_t previousMask = umask(0);
  OpenLog();
  BuildModel();
  for (std::int32_t location : locations) {
    SCOPED_TRACE(location);
    WriteIni("[General]\r\nDataLocation=0\r\n");
    // The old file is readable by others; its replacement must not take that mode over.
    chmod((dir_.Path() + "/Vortan.ini").c_str(), 0644);
    for (const std::string& name : leftovers) dir_.WriteFile(name, "[User_1]\r\nPassword=x\r\n");
    for (const std::string& name : kept) dir_.WriteFile(name, "kept");
    server_.Options.DataLocation = location;
    EXPECT_TRUE(Save());
    for (const std::string& name : leftovers) {
      EXPECT_FALSE(std::filesystem::exists(dir_.Path() + "/" + name)) << name;
    }
    for (const std::string& name : kept) EXPECT_EQ(dir_.ReadFile(name), "kept") << name;
    struct stat st {};
    ASSERT_EQ(stat((dir_.Path() + "/Vortan.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  umask(previousMask);
}

// The main folder would lie below a regular file, so it can neither exist nor be created. The
// fixture is not used, since it builds its server on the temporary folder itself.
TEST(DataFileFolder, ASaveIntoAMainFolderBelowARegularFileFails) {
  testing_support::TempDir dir;
  dir.WriteFile("plain", "not a folder");
  platform::RegistryStore registry(dir.Path() + "/registry.db");
  Server server(dir.DrivePath() + "/plain/main", registry);
  EXPECT_FALSE(settings::SaveData(server, settings::kDataFileName));
  EXPECT_EQ(dir.ReadFile("plain"), "not a folder");
}

}  // namespace
