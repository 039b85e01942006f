/*
 * Tests a holder of IP masks and directory rights, and the decisions for a user drawn from several
 * holders. Helpers build holders from text entries; the tests change them and compare the complete
 * listing, so an entry touched by mistake shows up too. Outputs preset to stale values tell "left
 * alone" from "written". The replaced allocation functions share one countdown with the last test,
 * which arms it just before a move and disarms it before the checks.
 */
#include "model/access_holder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

// Every allocation of this test program passes here, so a test can make exactly one of the
// next ones fail and see how a change recovers.
namespace {
std::atomic<long> allocationsBeforeFailure{-1};  // -1: never fail
}  // namespace

// The stored number is how many allocations still succeed before one fails. With 2 the calls see
// 2, 1 and 0: two succeed, the third throws, and the counter is back at -1. It is lowered before
// the throw, so code recovering from the failure can allocate.
void* operator new(std::size_t size) {
  long left = allocationsBeforeFailure.load();
  if (left >= 0) allocationsBeforeFailure.store(left - 1);
  if (left == 0) throw std::bad_alloc();
  // malloc may return null for zero bytes, which would look like exhausted memory here, so a zero
  // size is raised to 1.
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using model::AccessHolder;
using model::GroupNode;
using model::RightsValue;

TEST(GroupNode, NewGroupHasEmptyListsNoReferencesAndIsListed) {
  GroupNode group("Staff");
  EXPECT_EQ(group.Name, "Staff");
  EXPECT_TRUE(group.IPAccess.empty());
  EXPECT_EQ(group.DirAccess.Count(), 0);
  EXPECT_EQ(group.RefCount, 0);
  EXPECT_TRUE(group.Present);
}

// ---- IP masks ----

struct Mask {
  std::string mask;
  bool allow;
  bool operator==(const Mask&) const = default;
};

std::vector<Mask> Masks(const AccessHolder& holder) {
  std::vector<Mask> out;
  for (const model::IPAccessNode& node : holder.IPAccess) out.push_back({node.Mask, node.Allow});
  return out;
}

// Entries go in as text, "1|mask" to admit and "0|mask" to refuse. EXPECT is used because ASSERT
// returns without a value, which a function returning a holder does not allow.
AccessHolder HolderWithMasks(const std::vector<std::string>& entries) {
  AccessHolder holder;
  std::string mask;
  bool allow = false;
  for (const std::string& e : entries) EXPECT_TRUE(holder.AddIPAccess(e, mask, allow)) << e;
  return holder;
}

TEST(AccessHolderIP, AddAppendsValidEntriesAndGivesTheirParts) {
  AccessHolder holder;
  std::string mask = "untouched";
  bool allow = false;
  ASSERT_TRUE(holder.AddIPAccess("1|10.*.*.*", mask, allow));
  EXPECT_EQ(mask, "10.*.*.*");
  EXPECT_TRUE(allow);
  ASSERT_TRUE(holder.AddIPAccess("0|10.0.0.1", mask, allow));
  EXPECT_EQ(mask, "10.0.0.1");
  EXPECT_FALSE(allow);
  EXPECT_FALSE(holder.AddIPAccess("1|1.2.3", mask, allow));
  EXPECT_EQ(mask, "10.0.0.1");
  EXPECT_EQ(Masks(holder), (std::vector<Mask>{{"10.*.*.*", true}, {"10.0.0.1", false}}));
  EXPECT_EQ(holder.IPAccessCount(), 2u);
}

TEST(AccessHolderIP, GetGivesPositionOrLeavesOutputsAlone) {
  AccessHolder holder = HolderWithMasks({"1|1.1.1.1", "0|2.2.2.2"});
  struct Case {
    unsigned position;
    bool found;
    Mask out;
  };
  const Case cases[] = {
      {0, false, {"stale", true}},
      {1, true, {"1.1.1.1", true}},
      {2, true, {"2.2.2.2", false}},
      {3, false, {"stale", true}},
  };
  for (const Case& c : cases) {
    Mask out{"stale", true};
    EXPECT_EQ(holder.GetIPAccess(c.position, out.mask, out.allow), c.found) << c.position;
    EXPECT_EQ(out, c.out) << c.position;
  }
}

// Position 3 with the text "bad" is wrong in both ways and must report the position, which fixes
// the order of the two tests. Either failure leaves the list and the outputs as they were.
TEST(AccessHolderIP, SetTestsPositionBeforeEntryAndReplacesInPlace) {
  struct Case {
    unsigned position;
    std::string entry;
    int result;
    std::vector<Mask> after;
  };
  const std::vector<Mask> before{{"1.1.1.1", true}, {"2.2.2.2", false}};
  const Case cases[] = {
      {0, "1|3.3.3.3", AccessHolder::SetIPNoPosition, before},
      {3, "bad", AccessHolder::SetIPNoPosition, before},
      {2, "1|3.3.3", AccessHolder::SetIPBadEntry, before},
      {1, "0|3.3.3.3", AccessHolder::SetIPDone, {{"3.3.3.3", false}, {"2.2.2.2", false}}},
      {2, "1|*.*.*.*", AccessHolder::SetIPDone, {{"1.1.1.1", true}, {"*.*.*.*", true}}},
  };
  for (const Case& c : cases) {
    AccessHolder holder = HolderWithMasks({"1|1.1.1.1", "0|2.2.2.2"});
    Mask out{"stale", true};
    EXPECT_EQ(holder.SetIPAccess(c.position, c.entry, out.mask, out.allow), c.result)
        << c.position << " " << c.entry;
    EXPECT_EQ(Masks(holder), c.after) << c.position << " " << c.entry;
    if (c.result == AccessHolder::SetIPDone) {
      EXPECT_EQ(out, c.after[c.position - 1]);
    } else {
      EXPECT_EQ(out, (Mask{"stale", true}));
    }
  }
}

// Position 0 means the whole list and succeeds even on an empty one. After a single deletion the
// later entries move up: taking 2 from three masks leaves the third at position 2.
TEST(AccessHolderIP, DeleteByPositionOrAll) {
  struct Case {
    unsigned position;
    bool deleted;
    std::vector<std::string> after;  // masks
  };
  const Case cases[] = {
      {2, true, {"1.1.1.1", "3.3.3.3"}},
      {1, true, {"2.2.2.2", "3.3.3.3"}},
      {4, false, {"1.1.1.1", "2.2.2.2", "3.3.3.3"}},
      {0, true, {}},
  };
  for (const Case& c : cases) {
    AccessHolder holder = HolderWithMasks({"1|1.1.1.1", "1|2.2.2.2", "1|3.3.3.3"});
    EXPECT_EQ(holder.DeleteIPAccess(c.position), c.deleted) << c.position;
    std::vector<std::string> masks;
    for (const Mask& m : Masks(holder)) masks.push_back(m.mask);
    EXPECT_EQ(masks, c.after) << c.position;
  }
  AccessHolder empty;
  EXPECT_TRUE(empty.DeleteIPAccess(0));
  EXPECT_FALSE(empty.DeleteIPAccess(1));
}

TEST(AccessHolderIP, HolderAndUserDecisions) {
  struct Case {
    std::vector<std::string> user, group1, group2;
    std::string address;
    bool holderAllows;  // the user's own list alone
    bool userAllowed;
  };
  const Case cases[] = {
      {{}, {}, {}, "10.1.2.3", false, false},
      {{"1|*.*.*.*", "0|10.*.*.*"}, {}, {}, "10.1.2.3", false, false},
      {{"1|*.*.*.*", "0|10.*.*.*"}, {}, {}, "11.1.2.3", true, true},
      {{"0|10.*.*.*"}, {"1|*.*.*.*"}, {}, "10.1.2.3", false, false},
      {{"1|9.*.*.*"}, {"0|*.*.*.*"}, {"1|*.*.*.*"}, "10.1.2.3", false, true},
      {{}, {"1|*.*.*.*"}, {"0|*.*.*.*"}, "10.1.2.3", false, true},
      {{}, {"0|*.*.*.*"}, {}, "10.1.2.3", false, false},
  };
  for (const Case& c : cases) {
    AccessHolder user = HolderWithMasks(c.user);
    GroupNode one("one"), two("two");
    static_cast<AccessHolder&>(one) = HolderWithMasks(c.group1);
    static_cast<AccessHolder&>(two) = HolderWithMasks(c.group2);
    EXPECT_EQ(user.IsIPAllowed(c.address), c.holderAllows) << c.address;
    EXPECT_EQ(model::UserIpAllowed(user, {&one, &two}, c.address), c.userAllowed)
        << c.address << " " << c.user.size() << "/" << c.group1.size() << "/" << c.group2.size();
  }
}

// ---- directory rights ----

struct Right {
  std::string path;
  RightsValue rights;
  bool operator==(const Right&) const = default;
};

// Walks positions 1 to the count, so the result is in tree order and holds the stored keys, not
// the paths as typed.
std::vector<Right> Listing(const AccessHolder& holder) {
  std::vector<Right> out;
  for (unsigned n = 1; n <= holder.DirAccessCount(); ++n) {
    Right r;
    EXPECT_TRUE(holder.GetDirAccess(n, r.path, r.rights)) << n;
    out.push_back(r);
  }
  return out;
}

// A temporary directory with a, b, c, pub and pub/x; keys below it in lower case.
class DirAccessFixture : public ::testing::Test {
 protected:
  // mkdir makes one level at a time, so /pub must come before /pub/x. The directories have to
  // exist because an entry naming a missing one is refused.
  void SetUp() override {
    for (const char* name : {"/a", "/b", "/c", "/pub", "/pub/x"}) {
      ASSERT_EQ(mkdir((tmp_.Path() + name).c_str(), 0755), 0) << name;
    }
  }
  std::string Dir(const std::string& relative) const { return tmp_.DrivePath() + relative; }
  // NormalizePath changes its argument in place, hence the local copy. Expected listings are built
  // with this form because the tree lists paths in it.
  std::string Key(const std::string& relative) const {
    std::string key = Dir(relative);
    model::DirAccessTree::NormalizePath(key);
    return key;
  }
  // A pair such as {16, "/pub"} becomes "16|" followed by the drive path of /pub. Positions follow
  // tree order, whatever order the pairs have.
  AccessHolder Holder(const std::vector<std::pair<RightsValue, std::string>>& entries) const {
    AccessHolder holder;
    for (const auto& [rights, relative] : entries) {
      std::int32_t position = 0;
      std::string path;
      RightsValue value = 0;
      EXPECT_EQ(holder.AddDirAccess(position, std::to_string(rights) + "|" + Dir(relative), path,
                                    value),
                AccessHolder::AddDirDone)
          << relative;
    }
    return holder;
  }

  testing_support::TempDir tmp_;
};

TEST_F(DirAccessFixture, AddGivesPositionInTreeOrderAndGetFindsIt) {
  AccessHolder holder = Holder({{1, "/a"}, {4, "/c"}});
  std::int32_t position = 0;
  std::string path;
  RightsValue rights = 0;
  // The directory on disk is /b, and /B still finds it. The entry lands between a and c, hence
  // position 2.
  ASSERT_EQ(holder.AddDirAccess(position, "16|" + Dir("/B"), path, rights),
            AccessHolder::AddDirDone);
  EXPECT_EQ(position, 2);
  EXPECT_EQ(path, Dir("/B"));  // as written
  EXPECT_EQ(rights, 16);
  EXPECT_EQ(Listing(holder),
            (std::vector<Right>{{Key("/a"), 1}, {Key("/b"), 16}, {Key("/c"), 4}}));

  position = 7;
  path = "stale";
  EXPECT_EQ(holder.AddDirAccess(position, "16|" + Dir("/none"), path, rights),
            AccessHolder::AddDirBadEntry);
  EXPECT_EQ(position, 7);
  EXPECT_EQ(path, "stale");
  EXPECT_EQ(holder.DirAccessCount(), 3u);
}

TEST_F(DirAccessFixture, AddIntoFullTreeIsRefused) {
  AccessHolder holder;
  for (std::int32_t i = 0; i < model::DirAccessTree::MaxEntries; ++i) {
    // Goes straight to the tree, which takes paths without looking for them on disk. The names
    // repeat after 127, and a repeated one has to count as an entry of its own for the tree to
    // fill up.
    ASSERT_GE(holder.DirAccess.Insert("c:/fill/" + std::to_string(i % 128), 1), 0);
  }
  std::int32_t position = 0;
  std::string path;
  RightsValue rights = 0;
  // The entry is valid and its directory exists, so the refusal comes from the full tree and has
  // its own result code.
  EXPECT_EQ(holder.AddDirAccess(position, "16|" + Dir("/a"), path, rights),
            AccessHolder::AddDirRefused);
  EXPECT_EQ(holder.DirAccessCount(), static_cast<unsigned>(model::DirAccessTree::MaxEntries));
}

TEST_F(DirAccessFixture, GetAndDeleteByPosition) {
  struct Case {
    unsigned position;
    bool deleted;
    std::vector<std::string> after;  // relative paths
  };
  const Case cases[] = {
      {2, true, {"/a", "/c"}},
      {3, true, {"/a", "/b"}},
      {4, false, {"/a", "/b", "/c"}},
      {0, true, {}},
  };
  for (const Case& c : cases) {
    // Added as c, a, b but numbered in tree order, so position 2 is b.
    AccessHolder holder = Holder({{16, "/c"}, {16, "/a"}, {16, "/b"}});
    EXPECT_EQ(holder.DeleteDirAccess(c.position), c.deleted) << c.position;
    std::vector<Right> expected;
    for (const std::string& relative : c.after) expected.push_back({Key(relative), 16});
    EXPECT_EQ(Listing(holder), expected) << c.position;
  }
  AccessHolder empty;
  EXPECT_TRUE(empty.DeleteDirAccess(0));
  EXPECT_FALSE(empty.DeleteDirAccess(1));
  std::string path = "stale";
  RightsValue rights = 9;
  EXPECT_FALSE(empty.GetDirAccess(0, path, rights));
  EXPECT_FALSE(empty.GetDirAccess(1, path, rights));
  EXPECT_EQ(path, "stale");
  EXPECT_EQ(rights, 9);
}

// A change of letter case keeps the entry in place; a backslash, a trailing slash or another
// directory counts as a move, even when the key comes out the same. Moving pub to /b lands between
// a and c, so position 3 becomes 2. Moving a onto c leaves two entries for c, and the one with
// rights 0 stands before the one with 4, at position 1.
TEST_F(DirAccessFixture, SetChangesInPlaceOrMoves) {
  struct Case {
    std::int32_t position;
    std::string text;  // "@" stands for the temporary directory
    int result;
    std::int32_t positionAfter;
    std::vector<std::pair<RightsValue, std::string>> after;
    RightsValue rights;  // written out with the path, or still 99
  };
  // Stored: a (1), pub (16), c (4); in tree order a, c, pub.
  const Case cases[] = {
      {3, "17|@/PUB", AccessHolder::SetDirInPlace, 3, {{1, "/a"}, {4, "/c"}, {17, "/pub"}}, 17},
      {3, "17|@\\Pub", AccessHolder::SetDirMoved, 3, {{1, "/a"}, {4, "/c"}, {17, "/pub"}}, 17},
      {3, "17|@/pub/", AccessHolder::SetDirMoved, 3, {{1, "/a"}, {4, "/c"}, {17, "/pub"}}, 17},
      {3, "17|@/pub/x", AccessHolder::SetDirMoved, 3, {{1, "/a"}, {4, "/c"}, {17, "/pub/x"}}, 17},
      {3, "17|@/b", AccessHolder::SetDirMoved, 2, {{1, "/a"}, {17, "/b"}, {4, "/c"}}, 17},
      {1, "2|@/pub/x", AccessHolder::SetDirMoved, 3, {{4, "/c"}, {16, "/pub"}, {2, "/pub/x"}}, 2},
      {1, "0|@/c", AccessHolder::SetDirMoved, 1, {{0, "/c"}, {4, "/c"}, {16, "/pub"}}, 0},
      {0, "17|@/pub", AccessHolder::SetDirBadInput, 0, {{1, "/a"}, {4, "/c"}, {16, "/pub"}}, 99},
      {4, "17|@/pub", AccessHolder::SetDirBadInput, 4, {{1, "/a"}, {4, "/c"}, {16, "/pub"}}, 99},
      {2, "17|@/none", AccessHolder::SetDirBadInput, 2, {{1, "/a"}, {4, "/c"}, {16, "/pub"}}, 99},
  };
  for (const Case& c : cases) {
    AccessHolder holder = Holder({{1, "/a"}, {16, "/pub"}, {4, "/c"}});
    std::int32_t position = c.position;
    std::string text;
    for (char ch : c.text) text += ch == '@' ? tmp_.DrivePath() : std::string(1, ch);
    std::string path = "stale";
    RightsValue rights = 99;
    EXPECT_EQ(holder.SetDirAccess(position, text, path, rights), c.result) << c.text;
    EXPECT_EQ(position, c.positionAfter) << c.text;
    std::vector<Right> expected;
    for (const auto& [value, relative] : c.after) expected.push_back({Key(relative), value});
    EXPECT_EQ(Listing(holder), expected) << c.text;
    bool written = c.result == AccessHolder::SetDirInPlace || c.result == AccessHolder::SetDirMoved;
    EXPECT_EQ(path, written ? text.substr(text.find('|') + 1) : "stale") << c.text;
    EXPECT_EQ(rights, c.rights) << c.text;
  }
}

// The move under every single allocation failure, in a tree with room (the new entry goes in
// first) and in a full one (the old entry comes out first and must be put back).
TEST_F(DirAccessFixture, FailedMoveLeavesTheOldEntryAsItWas) {
  for (bool full : {false, true}) {
    AccessHolder original = Holder({{1, "/a"}, {16, "/pub"}, {4, "/c"}});
    while (full && original.DirAccessCount() < unsigned{model::DirAccessTree::MaxEntries}) {
      std::string fill = "c:/fill/" + std::to_string(original.DirAccessCount() % 128);
      ASSERT_GE(original.DirAccess.Insert(fill, 1), 0);
    }
    const std::vector<Right> before = Listing(original);
    // Fill entries may sort before or after the temporary directory, so the place of pub is
    // searched for. The index starts at 0; SetDirAccess gets pub + 1.
    std::int32_t pub = 0;
    while (before[pub] != Right{Key("/pub"), 16}) ++pub;
    // pub/x follows pub in tree order, so the moved entry takes pub's place.
    std::vector<Right> movedListing = before;
    movedListing[pub] = {Key("/pub/x"), 17};
    const std::string text = "17|" + Dir("/pub/x/");
    bool sawFailure = false;
    bool moved = false;
    // Fails allocation 0, then 1, and so on until the move succeeds; the limit of 1000 ends the
    // loop if it never does.
    for (long n = 0; !moved && n < 1000; ++n) {
      // Copied before the countdown is armed, so the copy's own allocations are not counted and
      // each round starts from the same tree.
      AccessHolder holder = original;
      std::int32_t position = pub + 1;
      std::string path;
      RightsValue rights = 0;
      int result = 0;
      bool threw = false;
      allocationsBeforeFailure.store(n);
      try {
        result = holder.SetDirAccess(position, text, path, rights);
      } catch (const std::bad_alloc&) {
        threw = true;  // out of memory before the tree was touched
      }
      // After a successful round the counter may still be armed and would make an allocation in
      // the checks below fail.
      allocationsBeforeFailure.store(-1);
      moved = !threw && result == AccessHolder::SetDirMoved;
      // A call that returns without having moved must report SetDirFailed, in contrast to the
      // throw, which comes before the tree is touched.
      if (!threw && !moved) {
        EXPECT_EQ(result, AccessHolder::SetDirFailed) << "allocation " << n;
        sawFailure = true;
      }
      EXPECT_EQ(position, pub + 1) << "full " << full << " allocation " << n;
      EXPECT_EQ(Listing(holder), moved ? movedListing : before)
          << "full " << full << " allocation " << n;
    }
    // moved shows that the loop got past the last failing allocation, sawFailure that at least one
    // failure struck during the tree change. Without the second check, a run whose failures all
    // threw early would pass without testing the recovery.
    EXPECT_TRUE(moved) << "full " << full;
    EXPECT_TRUE(sawFailure) << "full " << full;
  }
}

}  // namespace
