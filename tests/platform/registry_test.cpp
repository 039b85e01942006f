/*
 * Runs a hierarchical key and value store kept in an SQLite file through its public calls,
 * checking result codes, stored bytes, name matching, ordering, transactions and what other
 * connections see. Most tests use a fixture that opens a store over a fresh database in a
 * temporary folder and wraps the repeated calls in short helpers. A key is created or opened by
 * path into a handle; value calls, enumeration and key information go through that handle, while
 * keys are deleted by path. Some tests put a second store on the same path to see what reached the
 * file.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::RegistryStore;
using platform::RegKey;
using Bytes = std::vector<uint8_t>;

// Takes the characters without a terminating nul, so B("v") is a single byte. A test that wants a
// nul stored has to spell it out.
Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// GoogleTest builds a new fixture object for each test, so keys, transactions and a pending write
// failure do not carry over.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty folder path, dbPath_ would be "/registry.db" in the root directory, so stop
    // before Open can touch it.
    ASSERT_FALSE(dir_.Path().empty());
    ASSERT_EQ(store_.Open(), platform::ErrorSuccess);
  }

  // Missing parents are created along the way. A failure is recorded but does not end the test, so
  // the caller goes on with whatever handle CreateKey left.
  RegKey Create(const std::string& path) {
    RegKey key;
    EXPECT_EQ(store_.CreateKey(path, key), platform::ErrorSuccess) << path;
    return key;
  }
  // For an empty vector data() may be null, so SetValue has to take a null pointer together with a
  // length of 0.
  void Set(const RegKey& key, const std::string& name, uint32_t type, const Bytes& data) {
    EXPECT_EQ(store_.SetValue(key, name, type, data.data(), static_cast<uint32_t>(data.size())),
              platform::ErrorSuccess)
        << name;
  }
  // The value's bytes read through an 8192-byte buffer, empty when the read fails.
  Bytes Get(const RegKey& key, const std::string& name, uint32_t* type = nullptr) {
    Bytes buffer(8192);
    uint32_t size = static_cast<uint32_t>(buffer.size());
    // A value longer than 8192 bytes fails here too and looks empty. An empty result can therefore
    // mean missing, too long or stored without bytes.
    if (store_.QueryValue(key, name, type, buffer.data(), &size) != platform::ErrorSuccess)
      return {};
    // On success size holds the stored length, which cuts off the unused rest of the buffer.
    buffer.resize(size);
    return buffer;
  }
  // The count of names found so far is the next index to ask for: 0, 1, 2 and so on. Any error
  // ends the loop just as ErrorNoMoreItems does, so an empty list proves something only for a
  // handle whose key still exists.
  std::vector<std::string> SubKeys(const RegKey& key) {
    std::vector<std::string> names;
    std::string name;
    while (store_.EnumKey(key, static_cast<uint32_t>(names.size()), name) ==
           platform::ErrorSuccess) {
      names.push_back(name);
    }
    return names;
  }
  // Steps through the indexes as SubKeys does and likewise ends at the first error of whatever
  // kind.
  std::vector<std::string> ValueNames(const RegKey& key) {
    std::vector<std::string> names;
    std::string name;
    while (store_.EnumValue(key, static_cast<uint32_t>(names.size()), name) ==
           platform::ErrorSuccess) {
      names.push_back(name);
    }
    return names;
  }
  // False stands for any failure of OpenKey, a malformed path included, not just for a missing
  // key.
  bool Exists(const std::string& path) {
    RegKey key;
    return store_.OpenKey(path, key) == platform::ErrorSuccess;
  }

  // The order of these members matters: dbPath_ is built from dir_, and store_ from dbPath_.
  // Destruction runs in reverse, so the store is gone before its folder.
  testing_support::TempDir dir_;
  std::string dbPath_ = dir_.Path() + "/registry.db";
  RegistryStore store_{dbPath_};
};

// Each value is read with a buffer and then with a null buffer, which asks for type and size
// alone. No nul is added or removed: the same text comes back as 4 bytes when stored with one and
// as 3 without.
TEST_F(Registry, ValuesKeepTheirTypeAndExactBytes) {
  struct Case {
    const char* name;
    uint32_t type;
    Bytes data;
  } cases[] = {
      {"TextWithNul", platform::RegSz, {'a', 'b', 'c', 0}},
      {"TextWithoutNul", platform::RegSz, {'a', 'b', 'c'}},
      {"EmptyText", platform::RegSz, {}},
      {"Dword", platform::RegDword, {0x78, 0x56, 0x34, 0x12}},
      {"OddType", 7, {0, 0xff, 0, 0x80}},
  };
  RegKey key = Create("Software\\Test");
  for (const Case& c : cases) Set(key, c.name, c.type, c.data);
  for (const Case& c : cases) {
    // A marker value, so that a call which leaves the type unwritten is noticed.
    uint32_t type = 99;
    EXPECT_EQ(Get(key, c.name, &type), c.data) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    // With a null buffer the size is output only. It starts wrong on purpose and must be replaced,
    // even by 0 for EmptyText.
    uint32_t size = 12345;
    type = 99;
    EXPECT_EQ(store_.QueryValue(key, c.name, &type, nullptr, &size), platform::ErrorSuccess);
    EXPECT_EQ(size, c.data.size()) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
}

TEST_F(Registry, LargeValueIsReadAfterRetryWithTheReportedSize) {
  RegKey key = Create("Software\\Test");
  Bytes big(10000);
  // The pattern runs 0, 7, 14 up to 252, then 3, and repeats after 256 bytes. A copy shifted by
  // fewer bytes than that would not match.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  Set(key, "Big", platform::RegSz, big);

  // The fill byte shows afterwards whether a part of the value was copied although the call
  // failed.
  Bytes buffer(8192, 0xAA);
  uint32_t size = 8192;
  uint32_t type = 0;
  EXPECT_EQ(store_.QueryValue(key, "Big", &type, buffer.data(), &size), platform::ErrorMoreData);
  EXPECT_EQ(platform::LastError(), platform::ErrorMoreData);
  EXPECT_EQ(size, 10000u);
  EXPECT_EQ(type, platform::RegSz);
  EXPECT_EQ(buffer, Bytes(8192, 0xAA));  // untouched

  // The failed call left the needed 10000 in size, so the second buffer fits exactly.
  buffer.assign(size, 0);
  EXPECT_EQ(store_.QueryValue(key, "Big", &type, buffer.data(), &size), platform::ErrorSuccess);
  EXPECT_EQ(size, 10000u);
  EXPECT_EQ(buffer, big);
}

TEST_F(Registry, MissingAndDeletedValuesAreNotFound) {
  RegKey key = Create("Software\\Test");
  uint32_t size = 0;
  EXPECT_EQ(store_.QueryValue(key, "Nothing", nullptr, nullptr, &size),
            platform::ErrorFileNotFound);
  EXPECT_EQ(platform::LastError(), platform::ErrorFileNotFound);
  Set(key, "Port", platform::RegDword, {21, 0, 0, 0});
  // Deletion matches names as lookup does, so another spelling of the letters removes the value.
  EXPECT_EQ(store_.DeleteValue(key, "PORT"), platform::ErrorSuccess);
  EXPECT_EQ(store_.QueryValue(key, "Port", nullptr, nullptr, &size), platform::ErrorFileNotFound);
  EXPECT_EQ(store_.DeleteValue(key, "Port"), platform::ErrorFileNotFound);
}

TEST_F(Registry, NamesMatchOnlyWithAsciiLettersFolded) {
  // In the last pair the bytes 0x89 and 0xA9 also differ by 0x20 alone, so a fold that cleared
  // that bit in every byte would wrongly join both of the unequal pairs.
  struct Case {
    const char* created;
    const char* lookedUp;
    bool same;
  } cases[] = {
      {"Mixed", "mIXED", true},
      {"a_b-1", "A_B-1", true},
      {"Z[", "z{", false},                                // '[' and '{' differ by the case bit only
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\xA9", false},  // no folding beyond ASCII
  };
  for (const Case& c : cases) {
    RegKey key = Create(std::string("Names\\") + c.created);
    // The parent is spelled differently as well, so it has to match first, before the last
    // component decides the outcome.
    EXPECT_EQ(Exists(std::string("NAMES\\") + c.lookedUp), c.same) << c.created;
    Set(key, c.created, platform::RegSz, B("v"));
    // Get gives no bytes for a value that is not found, which differs from B("v"), so the
    // comparison is false for names that must stay apart.
    EXPECT_EQ(Get(key, c.lookedUp) == B("v"), c.same) << c.created;
  }
}

TEST_F(Registry, NamesKeepTheSpellingOfTheirCreation) {
  RegKey key = Create("Software\\Vortan");
  // The first two components are found under their earlier spelling and just Groups is added, so
  // the listing below still shows "Vortan".
  RegKey again = Create("SOFTWARE\\VORTAN\\Groups");
  RegKey software = Create("software");
  EXPECT_EQ(SubKeys(software), std::vector<std::string>{"Vortan"});

  Set(key, "LogFile", platform::RegSz, B("a"));
  // Replaces the value set just before: type and data change, the name stays "LogFile", and index
  // 1 is already past the end.
  Set(key, "LOGFILE", platform::RegDword, {1, 0, 0, 0});
  std::string name;
  uint32_t type = 0;
  Bytes data;
  EXPECT_EQ(store_.EnumValue(key, 0, name, &type, &data), platform::ErrorSuccess);
  EXPECT_EQ(name, "LogFile");
  EXPECT_EQ(type, platform::RegDword);
  EXPECT_EQ(data, Bytes({1, 0, 0, 0}));
  EXPECT_EQ(store_.EnumValue(key, 1, name), platform::ErrorNoMoreItems);
}

// The steps build on each other, so their order matters. The first one creates A along with B,
// which is why A alone is later reported as existing. The flag speaks for the last component:
// A\B\C gives false although A\B is there.
TEST_F(Registry, CreateKeyTellsWhetherTheLastKeyExisted) {
  struct Case {
    const char* path;
    bool existed;
  } steps[] = {
      {"A\\B", false}, {"a\\b", true}, {"A", true}, {"A\\B\\C", false}, {"A\\B\\C", true},
  };
  for (const Case& step : steps) {
    RegKey key;
    // Starts as the opposite of the expected answer, so a flag that is never written fails the
    // check.
    bool existed = !step.existed;
    EXPECT_EQ(store_.CreateKey(step.path, key, &existed), platform::ErrorSuccess) << step.path;
    EXPECT_EQ(existed, step.existed) << step.path;
    EXPECT_TRUE(key.IsOpen());
  }
  RegKey key;
  EXPECT_EQ(store_.OpenKey("A\\X", key), platform::ErrorFileNotFound);
  EXPECT_FALSE(key.IsOpen());
}

TEST_F(Registry, PathsWithEmptyComponentsAreRefused) {
  for (const char* path : {"", "P\\", "\\P", "P\\\\Q"}) {
    RegKey key;
    EXPECT_EQ(store_.CreateKey(path, key), platform::ErrorInvalidParameter) << path;
    EXPECT_EQ(store_.OpenKey(path, key), platform::ErrorInvalidParameter) << path;
    EXPECT_EQ(store_.DeleteTree(path), platform::ErrorInvalidParameter) << path;
  }
  // Two of the refused paths begin with a usable P, so the whole path has to be checked before its
  // first component is created.
  EXPECT_FALSE(Exists("P"));
}

TEST_F(Registry, SubkeysEnumerateInFoldedNameOrderAndValuesInCreationOrder) {
  RegKey parent = Create("Order");
  for (const char* name : {"beta", "_x", "Alpha", "Gamma"}) Create(std::string("Order\\") + name);
  // The place of "_x" shows which way names are folded. '_' is 0x5F, above 'Z' (0x5A) but below
  // 'a' (0x61), so it comes last only when letters compare as upper case.
  EXPECT_EQ(SubKeys(parent), (std::vector<std::string>{"Alpha", "beta", "Gamma", "_x"}));
  std::string name = "stale";
  EXPECT_EQ(store_.EnumKey(parent, 4, name), platform::ErrorNoMoreItems);
  // The last argument limits the length of the name in bytes, with no room counted for a nul:
  // "Alpha" has 5, so 4 is too small and 5 is just enough.
  EXPECT_EQ(store_.EnumKey(parent, 0, name, 4), platform::ErrorMoreData);
  EXPECT_EQ(store_.EnumKey(parent, 0, name, 5), platform::ErrorSuccess);
  EXPECT_EQ(name, "Alpha");

  for (const char* value : {"Zeta", "alpha", "Mid"}) Set(parent, value, platform::RegSz, B("1"));
  Set(parent, "ZETA", platform::RegSz, B("2"));  // a replaced value keeps its place
  EXPECT_EQ(store_.DeleteValue(parent, "alpha"), platform::ErrorSuccess);
  // A new value goes to the end and does not fill the place that "alpha" left.
  Set(parent, "New", platform::RegSz, B("3"));
  EXPECT_EQ(ValueNames(parent), (std::vector<std::string>{"Zeta", "Mid", "New"}));
}

// Enumeration reads the ordered subkeys ahead; every kind of change must show at once.
TEST_F(Registry, EnumerationSeesChangesMadeBetweenItsSteps) {
  RegKey parent = Create("List");
  for (const char* name : {"b", "d"}) Create(std::string("List\\") + name);
  RegKey other = Create("Other");
  Create("Other\\x");
  std::string name;
  // Starts the enumeration before the changes, so that names read ahead already exist and could go
  // stale.
  ASSERT_EQ(store_.EnumKey(parent, 0, name), platform::ErrorSuccess);
  EXPECT_EQ(SubKeys(other), std::vector<std::string>{"x"});  // another key in between
  EXPECT_EQ(SubKeys(parent), (std::vector<std::string>{"b", "d"}));

  Create("List\\a");  // by this store
  EXPECT_EQ(SubKeys(parent), (std::vector<std::string>{"a", "b", "d"}));

  // Open is not called on this store; the test relies on CreateKey to open the file itself.
  RegistryStore second(dbPath_);  // by another connection to the same file
  RegKey seen;
  ASSERT_EQ(second.CreateKey("List\\c", seen), platform::ErrorSuccess);
  EXPECT_EQ(SubKeys(parent), (std::vector<std::string>{"a", "b", "c", "d"}));

  // The store sees its own uncommitted key. Names read ahead within the transaction must then be
  // dropped with the rollback, or "e" would still be listed.
  ASSERT_EQ(store_.Begin(), platform::ErrorSuccess);  // undone by a rollback
  Create("List\\e");
  EXPECT_EQ(SubKeys(parent), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  ASSERT_EQ(store_.Rollback(), platform::ErrorSuccess);
  EXPECT_EQ(SubKeys(parent), (std::vector<std::string>{"a", "b", "c", "d"}));

  ASSERT_EQ(store_.DeleteKey("List\\a"), platform::ErrorSuccess);
  EXPECT_EQ(SubKeys(parent), (std::vector<std::string>{"b", "c", "d"}));
}

// Enumeration steps on from the value it gave last; any change or other order must show.
TEST_F(Registry, ValueEnumerationSeesChangesMadeBetweenItsSteps) {
  RegKey list = Create("Values");
  RegKey other = Create("OtherValues");
  for (const char* name : {"a", "b", "c"}) Set(list, name, platform::RegSz, B("1"));
  Set(other, "x", platform::RegSz, B("1"));
  // Turns name and result code into one string, so a failure can be expected in the same way as a
  // name.
  auto at = [this](const RegKey& key, uint32_t index) {
    std::string name;
    long rc = store_.EnumValue(key, index, name);
    return rc == platform::ErrorSuccess ? name : "error " + std::to_string(rc);
  };
  // The indexes jump between two keys and back to 0. A remembered position may be used only for
  // the same key and the index that follows it.
  EXPECT_EQ(at(list, 0), "a");
  EXPECT_EQ(at(other, 0), "x");  // another key in between
  EXPECT_EQ(at(list, 1), "b");
  EXPECT_EQ(at(list, 0), "a");  // back again
  EXPECT_EQ(at(list, 1), "b");

  // With "a" gone, "b" and "c" move down to 0 and 1, so index 2 is past the end. Stepping on from
  // a position counted before the deletion would be off by one.
  ASSERT_EQ(store_.DeleteValue(list, "a"), platform::ErrorSuccess);  // by this store
  EXPECT_EQ(at(list, 2), "error " + std::to_string(platform::ErrorNoMoreItems));
  EXPECT_EQ(at(list, 1), "c");

  RegistryStore second(dbPath_);  // by another connection to the same file
  RegKey seen;
  // The key exists already, so this just gives the second connection a handle to it.
  ASSERT_EQ(second.CreateKey("Values", seen), platform::ErrorSuccess);
  // Makes "b" the value given last, which the other connection then deletes, so the next step
  // loses its starting point.
  EXPECT_EQ(at(list, 0), "b");
  ASSERT_EQ(second.DeleteValue(seen, "b"), platform::ErrorSuccess);
  EXPECT_EQ(at(list, 1), "error " + std::to_string(platform::ErrorNoMoreItems));
  EXPECT_EQ(ValueNames(list), std::vector<std::string>{"c"});
}

TEST_F(Registry, QueryInfoKeyGivesCountsAndLongestSizes) {
  RegKey key = Create("Info");
  platform::RegKeyInfo info;
  EXPECT_EQ(store_.QueryInfoKey(key, info), platform::ErrorSuccess);
  // Counts and lengths are not negative, so a sum of 0 means that each of the five is 0.
  EXPECT_EQ(info.SubKeyCount + info.MaxSubKeyNameLength + info.ValueCount +
                info.MaxValueNameLength + info.MaxValueDataSize,
            0u);

  Create("Info\\ab");
  // Adds "abcd" to the direct subkeys. The longer name one level down must not count, so the
  // longest stays 4.
  Create("Info\\abcd\\deeper-and-longer");
  Set(key, "x", platform::RegSz, B("123"));
  Set(key, "longname", platform::RegSz, Bytes(10, 'z'));
  // Raises the count but neither maximum: the name has 2 bytes against 8 of "longname", and the
  // data 0 against 10.
  Set(key, "\xC3\xA9", platform::RegSz, {});  // lengths count bytes
  EXPECT_EQ(store_.QueryInfoKey(key, info), platform::ErrorSuccess);
  EXPECT_EQ(info.SubKeyCount, 2u);
  EXPECT_EQ(info.MaxSubKeyNameLength, 4u);
  EXPECT_EQ(info.ValueCount, 3u);
  EXPECT_EQ(info.MaxValueNameLength, 8u);
  EXPECT_EQ(info.MaxValueDataSize, 10u);
}

TEST_F(Registry, DeleteKeyRefusesAKeyWithSubkeysAndTakesValuesAlong) {
  RegKey b = Create("A\\B");
  Create("A\\B\\C");
  Set(b, "Kept", platform::RegSz, B("x"));
  // The refused deletion must have no effect at all, so the value is read again through the handle
  // opened before.
  EXPECT_EQ(store_.DeleteKey("A\\B"), platform::ErrorAccessDenied);
  EXPECT_EQ(Get(b, "Kept"), B("x"));
  EXPECT_EQ(store_.DeleteKey("a\\b\\c"), platform::ErrorSuccess);
  EXPECT_EQ(store_.DeleteKey("A\\B"), platform::ErrorSuccess);
  EXPECT_EQ(store_.DeleteKey("A\\B"), platform::ErrorFileNotFound);
  EXPECT_TRUE(Exists("A"));

  // Values of the deleted key must not turn up in a new key at the same path.
  RegKey again = Create("A\\B");
  EXPECT_TRUE(ValueNames(again).empty());
}

TEST_F(Registry, DeleteTreeRemovesTheKeyAndAllBelowOnly) {
  Set(Create("T\\B\\C"), "Deep", platform::RegSz, B("1"));
  Set(Create("T\\D"), "Side", platform::RegSz, B("2"));
  // "TB" starts with the text of the deleted path. A deletion by plain prefix, without regard to
  // the separator, would take it too.
  RegKey sibling = Create("TB");
  Set(sibling, "Other", platform::RegSz, B("3"));

  EXPECT_EQ(store_.DeleteTree("t"), platform::ErrorSuccess);
  EXPECT_FALSE(Exists("T"));
  EXPECT_EQ(Get(sibling, "Other"), B("3"));
  EXPECT_EQ(store_.DeleteTree("T"), platform::ErrorFileNotFound);

  RegKey recreated;
  // Set to true so that the false expected below has to come from CreateKey.
  bool existed = true;
  EXPECT_EQ(store_.CreateKey("T\\B\\C", recreated, &existed), platform::ErrorSuccess);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(ValueNames(recreated).empty());
}

TEST_F(Registry, HandleOfADeletedKeyReportsKeyDeleted) {
  RegKey key = Create("Gone\\Key");
  EXPECT_EQ(store_.DeleteTree("Gone"), platform::ErrorSuccess);
  // The handle belongs to the deleted key, not to its path. Its calls must fail even now that the
  // path exists again, and must not reach the new key.
  RegKey recreated = Create("Gone\\Key");  // a new key, not the old one

  uint32_t size = 0;
  std::string name;
  platform::RegKeyInfo info;
  EXPECT_EQ(store_.QueryValue(key, "v", nullptr, nullptr, &size), platform::ErrorKeyDeleted);
  EXPECT_EQ(store_.SetValue(key, "v", platform::RegSz, nullptr, 0), platform::ErrorKeyDeleted);
  EXPECT_EQ(store_.DeleteValue(key, "v"), platform::ErrorKeyDeleted);
  EXPECT_EQ(store_.EnumKey(key, 0, name), platform::ErrorKeyDeleted);
  EXPECT_EQ(store_.EnumValue(key, 0, name), platform::ErrorKeyDeleted);
  EXPECT_EQ(store_.QueryInfoKey(key, info), platform::ErrorKeyDeleted);
  EXPECT_EQ(platform::LastError(), platform::ErrorKeyDeleted);
  EXPECT_TRUE(ValueNames(recreated).empty());

  // A handle that was never opened is told apart from one whose key was deleted.
  RegKey closed;
  EXPECT_EQ(store_.EnumKey(closed, 0, name), platform::ErrorInvalidHandle);
}

TEST_F(Registry, RolledBackTransactionLeavesNothing) {
  RegKey old = Create("Old");
  Set(old, "Before", platform::RegSz, B("b"));

  ASSERT_EQ(store_.Begin(), platform::ErrorSuccess);
  // Transactions do not nest. The refused call leaves the first one running, as the successful
  // Rollback below shows.
  EXPECT_EQ(store_.Begin(), platform::ErrorInvalidParameter);
  // The changes differ in kind: a key with a missing parent, an added value, a replaced value and
  // a child of an existing key. Each has to be undone.
  RegKey fresh = Create("New\\Sub");
  Set(fresh, "V", platform::RegSz, B("v"));
  Set(old, "Added", platform::RegSz, B("a"));
  Set(old, "Before", platform::RegSz, B("changed"));
  Create("Old\\Child");
  EXPECT_EQ(store_.Rollback(), platform::ErrorSuccess);

  EXPECT_FALSE(Exists("New"));
  EXPECT_EQ(ValueNames(old), std::vector<std::string>{"Before"});
  EXPECT_EQ(Get(old, "Before"), B("b"));
  EXPECT_TRUE(SubKeys(old).empty());
  EXPECT_EQ(store_.Rollback(), platform::ErrorInvalidParameter);
  EXPECT_EQ(store_.Commit(), platform::ErrorInvalidParameter);
}

TEST_F(Registry, CommittedTransactionPersistsAfterReopening) {
  ASSERT_EQ(store_.Begin(), platform::ErrorSuccess);
  Set(Create("Software\\Saved"), "Port", platform::RegDword, {21, 0, 0, 0});
  // Set, delete and set again run in one transaction, so the reopened store must find 22 and no
  // trace of 21.
  EXPECT_EQ(store_.DeleteTree("Software\\Saved"), platform::ErrorSuccess);
  Set(Create("Software\\Saved"), "Port", platform::RegDword, {22, 0, 0, 0});
  ASSERT_EQ(store_.Commit(), platform::ErrorSuccess);

  // Reads through a connection of its own, so the result comes from the database file and not from
  // anything store_ holds.
  RegistryStore reopened(dbPath_);
  ASSERT_EQ(reopened.Open(), platform::ErrorSuccess);
  RegKey key;
  ASSERT_EQ(reopened.OpenKey("software\\saved", key), platform::ErrorSuccess);
  Bytes data(4);
  uint32_t size = 4;
  uint32_t type = 0;
  EXPECT_EQ(reopened.QueryValue(key, "Port", &type, data.data(), &size), platform::ErrorSuccess);
  EXPECT_EQ(type, platform::RegDword);
  EXPECT_EQ(data, Bytes({22, 0, 0, 0}));
}

TEST_F(Registry, FileIsCreatedPrivateInPrivateFolders) {
  // Neither "made" nor "deeper" exists yet, so Open has to create both folders before the file.
  std::string path = dir_.Path() + "/made/deeper/registry.db";
  RegistryStore store(path);
  ASSERT_EQ(store.Open(), platform::ErrorSuccess);
  RegKey key;
  ASSERT_EQ(store.CreateKey("K", key), platform::ErrorSuccess);
  struct Case {
    std::string path;
    mode_t mode;
  } cases[] = {
      {dir_.Path() + "/made", 0700},
      {dir_.Path() + "/made/deeper", 0700},
      {path, 0600},
  };
  for (const Case& c : cases) {
    struct stat st {};
    ASSERT_EQ(stat(c.path.c_str(), &st), 0) << c.path;
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, c.mode) << c.path;
  }
}

// Root writes through file modes, so the database itself is marked read-only: a file format
// write version above 2 (header byte 18) makes SQLite refuse every write.
TEST_F(Registry, ReadOnlyDatabaseDeniesWrites) {
  std::string path = dir_.Path() + "/readonly.db";
  {
    // The inner scope destroys this store before the header is changed, so the test has no
    // connection of its own open at that moment.
    RegistryStore writer(path);
    RegKey key;
    ASSERT_EQ(writer.CreateKey("Kept", key), platform::ErrorSuccess);
    ASSERT_EQ(writer.SetValue(key, "V", platform::RegSz, B("v").data(), 1), platform::ErrorSuccess);
  }
  // Opened without O_TRUNC, so everything but the one changed byte stays as written.
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const uint8_t version = 3;
  ASSERT_EQ(pwrite(fd, &version, 1, 18), 1);
  close(fd);

  RegistryStore store(path);
  // Opening and reading still have to work on such a file; the writes below are what gets refused.
  ASSERT_EQ(store.Open(), platform::ErrorSuccess);
  RegKey key;
  ASSERT_EQ(store.OpenKey("kept", key), platform::ErrorSuccess);
  EXPECT_EQ(store.SetValue(key, "V", platform::RegSz, B("w").data(), 1),
            platform::ErrorAccessDenied);
  EXPECT_EQ(platform::LastError(), platform::ErrorAccessDenied);
  RegKey other;
  EXPECT_EQ(store.CreateKey("Other", other), platform::ErrorAccessDenied);
  EXPECT_EQ(store.DeleteKey("Kept"), platform::ErrorAccessDenied);
  Bytes data(1);
  uint32_t size = 1;
  EXPECT_EQ(store.QueryValue(key, "V", nullptr, data.data(), &size), platform::ErrorSuccess);
  EXPECT_EQ(data, B("v"));
}

TEST_F(Registry, FailureSeamFailsOnlyTheChosenWrite) {
  RegKey key = Create("Seam");
  // Lets two writes pass and fails the third, once: setting and deleting "One" succeed, "Two"
  // fails and "Three" works again.
  store_.FailWriteAfter(2);
  Set(key, "One", platform::RegSz, B("1"));
  EXPECT_EQ(store_.DeleteValue(key, "One"), platform::ErrorSuccess);
  EXPECT_EQ(store_.SetValue(key, "Two", platform::RegSz, B("2").data(), 1),
            platform::ErrorRegistryIoFailed);
  EXPECT_EQ(platform::LastError(), platform::ErrorRegistryIoFailed);
  Set(key, "Three", platform::RegSz, B("3"));
  EXPECT_EQ(ValueNames(key), std::vector<std::string>{"Three"});

  // With 0 the very next write fails.
  store_.FailWriteAfter(0);
  RegKey failed;
  EXPECT_EQ(store_.CreateKey("Seam\\Child", failed), platform::ErrorRegistryIoFailed);
  EXPECT_FALSE(failed.IsOpen());
  EXPECT_FALSE(Exists("Seam\\Child"));

  // Inside a transaction the failed write costs only itself.
  ASSERT_EQ(store_.Begin(), platform::ErrorSuccess);
  // "Four" passes, the deletion fails and "Five" passes. The commit keeps both values, and "Three"
  // is still there because the failed deletion removed nothing.
  store_.FailWriteAfter(1);
  Set(key, "Four", platform::RegSz, B("4"));
  EXPECT_EQ(store_.DeleteTree("Seam"), platform::ErrorRegistryIoFailed);
  Set(key, "Five", platform::RegSz, B("5"));
  EXPECT_EQ(store_.Commit(), platform::ErrorSuccess);
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"Three", "Four", "Five"}));

  store_.FailWriteAfter(0);
  // A negative count takes back the failure armed just before; otherwise setting "Six" would fail.
  store_.FailWriteAfter(-1);
  Set(key, "Six", platform::RegSz, B("6"));
}

TEST_F(Registry, ConcurrentWritersAllLand) {
  RegKey key = Create("Threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The loop variable is copied because it changes while the threads run; the key is shared by
    // reference. Results are not checked here, since a lost write shows in the count of 4 * 50 =
    // 200 values.
    threads.emplace_back([this, &key, t] {
      for (int i = 0; i < 50; ++i) {
        // append, not a literal + a temporary: GCC 12 at -O3 warns of an overlap there.
        std::string name = std::string("V").append(std::to_string(t)) + "_" + std::to_string(i);
        store_.SetValue(key, name, platform::RegSz, reinterpret_cast<const uint8_t*>(name.data()),
                        static_cast<uint32_t>(name.size()));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  platform::RegKeyInfo info;
  EXPECT_EQ(store_.QueryInfoKey(key, info), platform::ErrorSuccess);
  EXPECT_EQ(info.ValueCount, 200u);
  EXPECT_EQ(Get(key, "V3_49"), B("V3_49"));
}

TEST(MachineRegistry, LivesAtThePathOfTheEnvironment) {
  testing_support::TempDir dir;
  std::string path = dir.Path() + "/machine/registry.db";
  // Has to be set before the first MachineRegistry call of the process, because later calls return
  // the same object with its path already chosen.
  setenv("VORTAN_REGISTRY", path.c_str(), 1);
  RegistryStore& machine = platform::MachineRegistry();
  EXPECT_EQ(machine.Path(), path);
  RegKey key;
  EXPECT_EQ(machine.CreateKey("Software", key), platform::ErrorSuccess);
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(&platform::MachineRegistry(), &machine);
}

}  // namespace
