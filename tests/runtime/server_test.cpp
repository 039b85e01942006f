/*
 * Pins down the starting state of the server record, how it picks its main folder, and how its
 * user and group lists behave. The fixtures build a fresh temporary folder and registry store for
 * each test, so nothing carries over between tests. List tests drive a node through add, acquire,
 * delete and release, then compare the whole list as one string in which '*' marks a node that is
 * deleted but still held. The last test repeats that life cycle from several threads, with the
 * server's model lock taken around each step.
 */
#include "runtime/server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace {

using model::GroupNode;
using model::UserNode;
using runtime::Server;

// Copies by length, not up to a NUL, so a NUL inside the text reaches the registry as data.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(ServerOptions, NewRecordHoldsTheDefaults) {
  testing_support::TempDir dir;
  runtime::ServerOptions options(dir.DrivePath());
  // An assertion that ends the test, because the next line dereferences the log.
  ASSERT_NE(options.Log, nullptr);
  EXPECT_EQ(options.Log->GetPath(), dir.DrivePath() + "\\logs\\def_log.txt");
  EXPECT_EQ(options.DataLocation, 0);
  EXPECT_TRUE(options.AutoStart);
  EXPECT_TRUE(options.ProtectPasswords);
  for (bool flag : {options.Active, options.Offline, options.StopNow, options.StopAfterLogoff,
                    options.StopAfterTransfers, options.AllowPasv, options.AllowAnonymous}) {
    EXPECT_FALSE(flag);
  }
  EXPECT_EQ(options.MaxUsers, 5);
  EXPECT_EQ(options.MaxUpSpeed, 20);
  EXPECT_EQ(options.MaxDownSpeed, 20);
  EXPECT_EQ(options.SessionTimeOut, 1);
  EXPECT_EQ(options.Port, 21);
  EXPECT_EQ(options.HighPasvPort, 65535);
  EXPECT_EQ(options.LowPasvPort, 1024);
  // One below LowPasvPort: 1024 - 1 = 1023. The server thread's stop puts it back to the same
  // distance.
  EXPECT_EQ(options.NextPasvPort, 1023);
  EXPECT_EQ(options.PasvIP, "");
  EXPECT_EQ(options.ServerName, "Local Server");
  EXPECT_EQ(options.ListingMask, "rw-rw-rw-");
  EXPECT_EQ(options.IP, "127.0.0.1");
  EXPECT_EQ(options.SystReply, "UNIX Type: L8");
  EXPECT_EQ(options.Version, "1.0.1.51");
}

// ---- main folder ----

class MainFolder : public ::testing::Test {
 protected:
  // Both folders exist before a test builds a server, so "<stored>" names a real directory. They
  // are made through Path(), while the server is handed the DrivePath() form of the same places.
  MainFolder() : registry_(dir_.Path() + "/registry.db") {
    mkdir((dir_.Path() + "/default").c_str(), 0700);
    mkdir((dir_.Path() + "/stored").c_str(), 0700);
  }

  std::string DefaultFolder() const { return dir_.DrivePath() + "/default"; }
  std::string StoredFolder() const { return dir_.DrivePath() + "/stored"; }

  // Creates the key first, since a case may start without it. A failed assertion here leaves only
  // this helper, not the test that called it. The data goes in exactly as given, with no NUL
  // added.
  void Store(std::uint32_t type, const std::vector<std::uint8_t>& data) {
    platform::RegKey key;
    ASSERT_EQ(registry_.CreateKey(runtime::kMainFolderKey, key), platform::ErrorSuccess);
    ASSERT_EQ(registry_.SetValue(key, runtime::kMainFolderValue, type, data.data(),
                                 static_cast<std::uint32_t>(data.size())),
              platform::ErrorSuccess);
  }
  // The stored type and bytes; type RegNone and no bytes when there is no value.
  std::pair<std::uint32_t, std::vector<std::uint8_t>> Stored() {
    platform::RegKey key;
    std::vector<std::uint8_t> data(4096);
    // Goes in as the room in the buffer and comes back as the length of the value, which the
    // resize below relies on.
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    std::uint32_t type = platform::RegNone;
    // The query runs only when the key could be opened; either failure gives the same "no value"
    // answer.
    if (registry_.OpenKey(runtime::kMainFolderKey, key) != platform::ErrorSuccess ||
        registry_.QueryValue(key, runtime::kMainFolderValue, &type, data.data(), &size) !=
            platform::ErrorSuccess) {
      return {platform::RegNone, {}};
    }
    data.resize(size);
    return {type, data};
  }

  // Declared before the registry, whose file path is built from it; members are initialised in
  // this order.
  testing_support::TempDir dir_;
  platform::RegistryStore registry_;
};

// Whatever the registry held before, building a server must leave the folder it chose there as a
// NUL-terminated string. A value that names no existing directory falls back to the default
// folder, which then replaces it.
TEST_F(MainFolder, ChosenFromTheRegistryAndWrittenBack) {
  const struct {
    const char* Why;
    bool HasValue;
    std::uint32_t Type;
    std::string Data;  // "<stored>" stands for the existing stored folder
    bool UseStored;
  } cases[] = {
      {"no key", false, 0, "", false},
      {"existing directory", true, platform::RegSz, "<stored>", true},
      {"missing directory", true, platform::RegSz, "C:/no/such/folder", false},
      {"empty value", true, platform::RegSz, "", false},
      {"bytes after the NUL are not part of it", true, platform::RegSz, "<stored>#junk", true},
      {"the value's type is not looked at", true, platform::RegDword, "<stored>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    registry_.DeleteTree("Software");  // each case starts without the key
    if (c.HasValue) {
      std::string data = c.Data;
      // The marker is 8 characters long, so "<stored>#junk" becomes the folder's path followed by
      // "#junk".
      if (data.starts_with("<stored>")) data.replace(0, 8, StoredFolder());
      // The '#' stands in for a NUL, because a std::string made from a plain literal would end at
      // a real one.
      for (char& ch : data) {
        if (ch == '#') ch = '\0';
      }
      // The empty case stores zero bytes, not even a terminator, and the "<stored>" cases have no
      // terminator either, so the reader must go by the length as well.
      Store(c.Type, Bytes(data));
    }
    std::string expected = c.UseStored ? StoredFolder() : DefaultFolder();
    Server server(DefaultFolder(), registry_);
    EXPECT_EQ(server.MainFolder, expected);
    // The log has to follow the chosen folder, not the one passed to the constructor.
    EXPECT_EQ(server.Options.Log->GetPath(), expected + "\\logs\\def_log.txt");
    auto [type, bytes] = Stored();
    EXPECT_EQ(type, platform::RegSz);
    // The extra byte is the terminator of c_str(): a 10-character path must be stored as 11 bytes.
    EXPECT_EQ(bytes, Bytes(std::string(expected.c_str(), expected.size() + 1)));
  }
}

// The registry refuses writes only while the server is being built. Construction must still
// succeed with the folder it was given, and no value may be left behind.
TEST_F(MainFolder, UnwritableRegistryLeavesTheDefault) {
  registry_.FailWriteAfter(0);
  Server server(DefaultFolder(), registry_);
  registry_.FailWriteAfter(-1);
  EXPECT_EQ(server.MainFolder, DefaultFolder());
  EXPECT_EQ(Stored().first, platform::RegNone);
}

// ---- the lists ----

class Lists : public ::testing::Test {
 protected:
  // The store has no value yet, so the temporary folder itself becomes the main folder.
  Lists() : registry_(dir_.Path() + "/registry.db"), server_(dir_.DrivePath(), registry_) {}

  // Starts from -1, which is no valid position, so an add that never sets it is noticed. The
  // checks do not abort, since gtest's aborting ones cannot be used in a function that returns a
  // value; callers get a null pointer back on failure.
  UserNode* Add(const std::string& login, std::int32_t expectedPosition) {
    std::int32_t position = -1;
    UserNode* user = server_.AddUser(login, position);
    EXPECT_NE(user, nullptr) << login;
    EXPECT_EQ(position, expectedPosition) << login;
    return user;
  }
  // Leaves the position unchecked; tests that care about it call the server directly.
  GroupNode* AddGroup(const std::string& name) {
    std::int32_t position = -1;
    GroupNode* group = server_.AddGroup(name, position);
    EXPECT_NE(group, nullptr) << name;
    return group;
  }
  // The list in its order, unlisted nodes marked with '*'; checks both counts on the way.
  std::string Users() {
    std::string text;
    int listed = 0;
    for (const UserNode& user : server_.Users) {
      text += (text.empty() ? "" : " ") + user.Login + (user.Present ? "" : "*");
      // Present counts as 0 or 1, so "a b* c" gives 2, and the server's own count must leave out
      // the unlisted node too.
      listed += user.Present;
    }
    EXPECT_EQ(server_.UserCount, listed);
    return text;
  }
  std::string Groups() {
    std::string text;
    int listed = 0;
    for (const GroupNode& group : server_.Groups) {
      text += (text.empty() ? "" : " ") + group.Name + (group.Present ? "" : "*");
      listed += group.Present;
    }
    EXPECT_EQ(server_.GroupCount, listed);
    return text;
  }

  testing_support::TempDir dir_;
  platform::RegistryStore registry_;
  // Declared after the registry it is given, so it is also destroyed before it.
  Server server_;
  // AcquireUser fills it and ReleaseUser empties it, so a hold is given back with the same vector
  // it was taken with.
  std::vector<GroupNode*> session_;  // one session's group list
};

TEST_F(Lists, NewServerIsEmptyAndQuiet) {
  EXPECT_EQ(server_.Listener.LocalPort(), 0);
  EXPECT_TRUE(server_.Sessions.empty());
  EXPECT_EQ(server_.UserCount, 0);
  EXPECT_EQ(server_.GroupCount, 0);
  EXPECT_EQ(server_.AdminSocket, nullptr);
  EXPECT_FALSE(server_.InformServer);
  EXPECT_FALSE(server_.InformConns);
  EXPECT_FALSE(server_.StartPending);
  EXPECT_FALSE(server_.FirstStart);
  EXPECT_EQ(server_.Links.Count(), 0);
  EXPECT_EQ(server_.VirtPaths.Count(), 0);
}

TEST_F(Lists, RefusedAdds) {
  Add("Bob", 1);
  AddGroup("Staff");
  // The rows build on each other. "bob" is refused as a user but accepted as a group, since users
  // and groups do not share names; that is why "BOB" then fails as both. A '|' is fine in a login
  // but not in a group name, because it separates the names in a membership string.
  const struct {
    std::string Name;
    bool User;
    bool Group;
  } cases[] = {
      {"bob", false, true},   {"BOB", false, false},  {"", false, false},
      {"STAFF", true, false}, {"a\x01", false, false}, {"a|b", true, false},
  };
  for (const auto& c : cases) {
    std::int32_t position = -1;
    EXPECT_EQ(server_.AddUser(c.Name, position) != nullptr, c.User) << c.Name;
    EXPECT_EQ(server_.AddGroup(c.Name, position) != nullptr, c.Group) << c.Name;
  }
  // Sorting ignores letter case while the spelling given at the add is kept, so "a|b" precedes
  // "Bob" and "STAFF" comes last.
  EXPECT_EQ(Users(), "a|b Bob STAFF");
  EXPECT_EQ(Groups(), "bob Staff");
}

// Positions count from 1. After "c" takes 1, "a" pushes it back and takes 1 itself, and "B" lands
// between them at 2. The pointers are compared after later inserts, so nodes must not move in
// memory.
TEST_F(Lists, AddedInKeyOrderAndFoundByPosition) {
  UserNode* c = Add("c", 1);
  UserNode* a = Add("a", 1);
  UserNode* b = Add("B", 2);
  Add("\xC3\x84", 4);  // bytes above 127 sort after every ASCII letter
  Add("ab", 2);        // a prefix sorts first
  EXPECT_EQ(Users(), "a ab B c \xC3\x84");
  // Position 0 and the one past the last of the five users both give null.
  const struct {
    unsigned N;
    UserNode* Expected;
  } cases[] = {{0, nullptr}, {1, a}, {3, b}, {4, c}, {6, nullptr}};
  for (const auto& n : cases) EXPECT_EQ(server_.UserAt(n.N), n.Expected) << n.N;
}

// While a session holds it, a deleted user keeps its node, so the pointer b stays valid through
// the whole test. To lookups it is gone, and adding the same login brings the old node back.
TEST_F(Lists, DeletedWhileHeldStaysUntilReleasedAndRevivesAsItWas) {
  Add("a", 1);
  UserNode* b = Add("b", 2);
  UserNode* c = Add("c", 3);
  ASSERT_TRUE(b->SetPassword("secret"));
  ASSERT_EQ(server_.AcquireUser("B", session_), b);
  EXPECT_EQ(b->RefCount, 1);

  ASSERT_TRUE(server_.DeleteUser("b"));
  EXPECT_EQ(Users(), "a b* c");
  // Positions skip the unlisted node: with "a b* c", c is number 2 and there is no number 3.
  EXPECT_EQ(server_.UserAt(2), c);
  EXPECT_EQ(server_.UserAt(3), nullptr);
  EXPECT_EQ(server_.AcquireUser("b", session_), nullptr);
  EXPECT_FALSE(server_.DeleteUser("b"));
  EXPECT_TRUE(server_.IsUserLoginFree("b"));
  Add("bb", 2);  // the unlisted node takes no position
  EXPECT_EQ(Users(), "a b* bb c");

  EXPECT_EQ(Add("B", 2), b);  // revived, not rebuilt
  // The revived node keeps its old spelling, although the add asked for "B".
  EXPECT_EQ(b->Login, "b");
  // The session's hold outlives the delete and the revival, so its later release still balances.
  EXPECT_EQ(b->RefCount, 1);
  EXPECT_TRUE(b->CheckPassword("secret"));
  EXPECT_EQ(Users(), "a b bb c");
}

TEST_F(Lists, LastReleaseFreesADeletedUser) {
  UserNode* b = Add("b", 1);
  ASSERT_TRUE(b->SetPassword("secret"));
  // A second session's group list, so that the user has two holds and the first release cannot
  // free it.
  std::vector<GroupNode*> other;
  ASSERT_EQ(server_.AcquireUser("b", session_), b);
  ASSERT_EQ(server_.AcquireUser("b", other), b);
  ASSERT_TRUE(server_.DeleteUser("b"));
  server_.ReleaseUser(b, session_);
  EXPECT_EQ(Users(), "b*");
  EXPECT_EQ(b->RefCount, 1);
  server_.ReleaseUser(b, other);
  EXPECT_EQ(Users(), "");
  server_.ReleaseUser(b, other);  // a stray second release touches nothing

  // A new node may get the old one's address, so the empty password and the zero count show it is
  // new, not the pointer.
  UserNode* fresh = Add("b", 1);
  EXPECT_EQ(fresh->Password, "");
  EXPECT_EQ(fresh->RefCount, 0);
}

// With no hold on the node the delete removes it at once, and a second delete finds nobody.
TEST_F(Lists, DeleteOfAnUnheldUserFreesIt) {
  Add("a", 1);
  ASSERT_TRUE(server_.DeleteUser("A"));
  EXPECT_EQ(Users(), "");
  EXPECT_FALSE(server_.DeleteUser("a"));
}

// A rename changes the key without moving the node, so the list can end up out of key order.
// Lookups therefore must not stop at the first greater key.
TEST_F(Lists, RenameKeepsThePlace) {
  Add("a", 1);
  UserNode* b = Add("b", 2);
  UserNode* c = Add("c", 3);
  ASSERT_TRUE(server_.RenameUser("B", "z"));
  EXPECT_EQ(b->LoginKey, "z");
  EXPECT_EQ(Users(), "a z c");
  EXPECT_EQ(server_.UserAt(2), b);
  EXPECT_EQ(server_.AcquireUser("C", session_), c);  // found although out of key order
  server_.ReleaseUser(c, session_);
  // An insert goes before the first node with a greater key. That is "z" at position 2, even
  // though "c" behind it sorts before "d".
  Add("d", 2);
  EXPECT_EQ(Users(), "a d z c");
}

TEST_F(Lists, RenameCases) {
  Add("bob", 1);
  Add("carl", 2);
  // The cases run in order on one list, so from the second on the first user is spelled "Bob". A
  // name is taken whatever its letter case, and a refused rename must leave the list untouched.
  const struct {
    const char* Current;
    std::string New;
    bool Done;
    const char* After;
  } cases[] = {
      {"bob", "Bob", true, "Bob carl"},    // letter case only
      {"BOB", "carl", false, "Bob carl"},  // taken
      {"bob", "CARL", false, "Bob carl"},
      {"bob", "", false, "Bob carl"},
      {"bob", "b\nb", false, "Bob carl"},
      {"nobody", "NOBODY", false, "Bob carl"},  // letter case only, but nobody has it
      {"nobody", "x", false, "Bob carl"},
      {"carl", "Al", true, "Bob Al"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(server_.RenameUser(c.Current, c.New), c.Done) << c.Current << " " << c.New;
    EXPECT_EQ(Users(), c.After) << c.Current << " " << c.New;
  }
  // The key stays in lower case although the login now reads "Bob".
  EXPECT_EQ(server_.UserAt(1)->LoginKey, "bob");
}

// The login of a deleted user is free even while a session holds the node, so two nodes can share
// one key for a time.
TEST_F(Lists, RenameToTheLoginOfADeletedHeldUser) {
  UserNode* old = Add("old", 1);
  UserNode* other = Add("other", 2);
  ASSERT_EQ(server_.AcquireUser("old", session_), old);
  ASSERT_TRUE(server_.DeleteUser("old"));
  ASSERT_TRUE(server_.RenameUser("other", "OLD"));
  EXPECT_EQ(Users(), "old* OLD");
  std::vector<GroupNode*> second;
  // The lookup must pass over the unlisted node that comes first and return the listed one.
  EXPECT_EQ(server_.AcquireUser("old", second), other);
  server_.ReleaseUser(other, second);
  // Releases go by node, not by login, so this frees the old node and leaves the renamed one
  // alone.
  server_.ReleaseUser(old, session_);
  EXPECT_EQ(Users(), "OLD");
}

TEST_F(Lists, GroupsAddRenameAndPositions) {
  AddGroup("web");
  GroupNode* staff = AddGroup("Staff");
  std::int32_t position = -1;
  ASSERT_NE(server_.AddGroup("admins", position), nullptr);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(Groups(), "admins Staff web");
  EXPECT_EQ(server_.GroupAt(2), staff);
  EXPECT_EQ(server_.GroupAt(0), nullptr);
  EXPECT_EQ(server_.GroupAt(4), nullptr);

  // A change of letter case only is no clash with the group's own name.
  EXPECT_TRUE(server_.RenameGroup("staff", "STAFF"));
  EXPECT_FALSE(server_.RenameGroup("staff", "Web"));
  EXPECT_FALSE(server_.RenameGroup("staff", "a|b"));
  EXPECT_FALSE(server_.RenameGroup("staff", "a\x1f"));
  EXPECT_FALSE(server_.RenameGroup("nobody", "NOBODY"));
  // The renamed group keeps position 2, although "zz" sorts after "web".
  EXPECT_TRUE(server_.RenameGroup("STAFF", "zz"));
  EXPECT_EQ(Groups(), "admins zz web");
  EXPECT_EQ(server_.GroupAt(2), staff);
}

// Deleting a group strips it from the users' memberships at once, but a session that already
// acquired it keeps it. The node goes only when the last such session releases its user.
TEST_F(Lists, DeletedGroupLeavesMembershipsButNotHoldingSessions) {
  GroupNode* staff = AddGroup("Staff");
  GroupNode* web = AddGroup("web");
  UserNode* a = Add("a", 1);
  UserNode* b = Add("b", 2);
  model::UserAddGroups(*a, server_.Groups, "web|staff");
  model::UserAddGroups(*b, server_.Groups, "staff|web");
  ASSERT_EQ(server_.AcquireUser("a", session_), a);
  // The session's list follows the order of the membership string, not the order of the group
  // list.
  ASSERT_EQ(session_, (std::vector<GroupNode*>{web, staff}));
  std::vector<GroupNode*> bSession;
  ASSERT_EQ(server_.AcquireUser("b", bSession), b);
  // Each acquire adds one hold to each of the user's groups, so two sessions make 2.
  EXPECT_EQ(staff->RefCount, 2);
  ASSERT_TRUE(server_.DeleteUser("b"));

  ASSERT_TRUE(server_.DeleteGroup("STAFF"));
  EXPECT_EQ(Groups(), "Staff* web");
  EXPECT_EQ(model::UserGroupsString(*a), "web|");
  EXPECT_EQ(model::UserGroupsString(*b), "web|");  // unlisted users lose it too
  EXPECT_EQ(session_, (std::vector<GroupNode*>{web, staff}));  // sessions keep its rights
  EXPECT_TRUE(server_.IsGroupNameFree("staff"));
  EXPECT_EQ(server_.GroupAt(1), web);
  EXPECT_EQ(server_.GroupAt(2), nullptr);

  // This frees the deleted b and lowers the hold on Staff from 2 to 1, which is why "Staff*" is
  // still there below.
  server_.ReleaseUser(b, bSession);
  EXPECT_EQ(Users(), "a");
  EXPECT_EQ(Groups(), "Staff* web");
  server_.ReleaseUser(a, session_);
  EXPECT_TRUE(session_.empty());
  EXPECT_EQ(Groups(), "web");
  // A count of 0 frees only a deleted group; web is still listed and stays.
  EXPECT_EQ(web->RefCount, 0);
  GroupNode* fresh = AddGroup("staff");
  EXPECT_EQ(fresh->Name, "staff");
  EXPECT_EQ(fresh->RefCount, 0);
}

TEST_F(Lists, RevivedGroupIsNoMembershipAgain) {
  GroupNode* staff = AddGroup("Staff");
  std::string mask;
  bool allow = false;
  // Data that a rebuilt node would lack, so the entry count further down proves that the old node
  // came back.
  ASSERT_TRUE(staff->AddIPAccess("1|10.*.*.*", mask, allow));
  UserNode* a = Add("a", 1);
  model::UserAddGroups(*a, server_.Groups, "staff");
  ASSERT_EQ(server_.AcquireUser("a", session_), a);
  ASSERT_TRUE(server_.DeleteGroup("staff"));
  std::int32_t position = -1;
  // Returns the same node under its old spelling "Staff", because the session still holds it.
  EXPECT_EQ(server_.AddGroup("STAFF", position), staff);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(staff->Name, "Staff");
  EXPECT_EQ(staff->IPAccessCount(), 1u);
  EXPECT_EQ(staff->RefCount, 1);
  // The delete took the membership away and the revival does not restore it; it would have to be
  // added again.
  EXPECT_EQ(model::UserGroupsString(*a), "");
  // The session's hold dates from before the delete, yet it must still be given back to the
  // revived node.
  server_.ReleaseUser(a, session_);
  EXPECT_EQ(staff->RefCount, 0);
  EXPECT_EQ(Groups(), "Staff");
}

TEST_F(Lists, UnheldGroupIsFreedAtOnce) {
  AddGroup("g");
  ASSERT_TRUE(server_.DeleteGroup("G"));
  EXPECT_EQ(Groups(), "");
  EXPECT_FALSE(server_.DeleteGroup("g"));
}

// Sessions take and give back users while the administrator deletes and re-adds users and
// groups. A node must still be in its list while a session holds it, and no count may go
// below 0; at the end nothing is held and nothing unlisted is left.
TEST_F(Lists, ConcurrentAcquireReleaseAndDelete) {
  constexpr int kUsers = 4;
  constexpr int kGroups = 3;
  constexpr int kSessions = 4;
  constexpr int kRounds = 3000;
  const std::string kAllGroups = "g0|g1|g2";
  // append, not a literal + a temporary: GCC 12 at -O3 warns of an overlap (-Wrestrict) there.
  auto userName = [](int i) { return std::string("u").append(std::to_string(i)); };
  auto groupName = [](int i) { return std::string("g").append(std::to_string(i)); };
  // Set by the main thread during the setup and by the admin thread after that, never by a
  // session.
  std::int32_t position = 0;
  for (int i = 0; i < kGroups; ++i) server_.AddGroup(groupName(i), position);
  for (int i = 0; i < kUsers; ++i) {
    model::UserAddGroups(*server_.AddUser(userName(i), position), server_.Groups, kAllGroups);
  }

  std::atomic<int> faults{0};
  std::atomic<int> acquired{0};
  // Compares addresses and reads the count only from an element found in the list, so a node that
  // was freed too early is reported without being touched.
  auto inList = [](auto& list, const auto* node) {
    for (const auto& element : list) {
      if (&element == node) return element.RefCount >= 1;
    }
    return false;
  };
  auto session = [&](int seed) {
    std::vector<GroupNode*> groups;
    for (int round = 0; round < kRounds; ++round) {
      UserNode* user = nullptr;
      {
        // The lock ends with this block, which lets the admin thread delete the user or its groups
        // while the session holds them.
        std::lock_guard<std::recursive_mutex> lock(server_.ModelLock);
        user = server_.AcquireUser(userName((seed + round) % kUsers), groups);
      }
      // Null is expected here: the admin thread may have just deleted this user.
      if (!user) continue;
      ++acquired;
      std::this_thread::yield();
      // Check and release share one lock, so the lists cannot change between them.
      std::lock_guard<std::recursive_mutex> lock(server_.ModelLock);
      bool held = inList(server_.Users, user);
      for (GroupNode* group : groups) held = held && inList(server_.Groups, group);
      if (!held) ++faults;
      server_.ReleaseUser(user, groups);
    }
  };
  auto admin = [&] {
    for (int round = 0; round < kRounds; ++round) {
      std::lock_guard<std::recursive_mutex> lock(server_.ModelLock);
      // Six rounds make one cycle on the same user and group. Round 13 gives k = 2 and step 1, so
      // it deletes g2, and round 14 adds it again.
      int k = round / 6;
      switch (round % 6) {
        case 0: server_.DeleteUser(userName(k % kUsers)); break;
        case 1: server_.DeleteGroup(groupName(k % kGroups)); break;
        case 2: server_.AddGroup(groupName(k % kGroups), position); break;
        case 3: server_.AddUser(userName(k % kUsers), position); break;
        case 4:
          // A deleted group is gone from all memberships, so they are renewed in each cycle;
          // otherwise the sessions would soon hold no groups.
          for (UserNode& user : server_.Users) {
            if (user.Present) model::UserAddGroups(user, server_.Groups, kAllGroups);
          }
          break;
        case 5: server_.RenameUser(userName(k % kUsers), userName(k % kUsers)); break;
      }
      // Checked after each step under the same lock: no count is negative, an unlisted node has at
      // least one hold, and the listed totals match the server's counts.
      int listedUsers = 0;
      for (const UserNode& user : server_.Users) {
        listedUsers += user.Present;
        if (user.RefCount < 0 || (!user.Present && user.RefCount < 1)) ++faults;
      }
      int listedGroups = 0;
      for (const GroupNode& group : server_.Groups) {
        listedGroups += group.Present;
        if (group.RefCount < 0 || (!group.Present && group.RefCount < 1)) ++faults;
      }
      if (listedUsers != server_.UserCount || listedGroups != server_.GroupCount) ++faults;
    }
  };

  std::vector<std::thread> threads;
  for (int i = 0; i < kSessions; ++i) threads.emplace_back(session, i);
  threads.emplace_back(admin);
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(faults.load(), 0);
  // Guards against a run that passes only because no session ever got a user.
  EXPECT_GT(acquired.load(), 0);
  // 3000 rounds are 500 whole cycles, so the last deletes were followed by their adds and each
  // remaining node must be listed.
  for (const UserNode& user : server_.Users) {
    EXPECT_TRUE(user.Present);
    EXPECT_EQ(user.RefCount, 0);
  }
  for (const GroupNode& group : server_.Groups) {
    EXPECT_TRUE(group.Present);
    EXPECT_EQ(group.RefCount, 0);
  }
  // Called for the count checks inside them; the returned text is not needed.
  Users();
  Groups();
}

}  // namespace
