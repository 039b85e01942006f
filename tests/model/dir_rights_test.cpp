/*
 * Tests directory rights from the entry text up to the decision for a user. Entries are first
 * checked and split as text; then trees are filled directly and asked about a path, where the sign
 * of the answer tells grant from refusal and its size an own entry from an inherited one. The last
 * tests combine the answers of a user and the groups.
 */
#include "model/dir_rights.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "model/access_holder.h"
#include "model/helpers.h"
#include "tests/support/temp_dir.h"

namespace {

using model::DirAccessTree;
using model::RightsValue;

// "@" in a text stands for the temporary directory in drive form.
std::string At(const std::string& text, const std::string& dir) {
  std::string out;
  for (char c : text) {
    if (c == '@') {
      out += dir;
    } else {
      out += c;
    }
  }
  return out;
}

struct EntryCase {
  std::string entry;
  bool valid;
};

TEST(IsValidDirAccessEntry, AcceptsRightsBarAndExistingDriveFormDirectory) {
  testing_support::TempDir tmp;
  ASSERT_EQ(mkdir((tmp.Path() + "/pub").c_str(), 0755), 0);
  // The literal is split because a hex escape takes as many hex digits as follow, and the b would
  // become part of it.
  ASSERT_EQ(mkdir((tmp.Path() + "/a\x01" "b").c_str(), 0755), 0);
  tmp.WriteFile("file.txt", "x");
  const std::string d = tmp.DrivePath();
  // The control-character and drive-form cases name directories that do exist.
  ASSERT_TRUE(model::DirectoryExists(d + "/a\x01" "b"));
  ASSERT_TRUE(model::DirectoryExists(tmp.Path() + "/pub"));

  const EntryCase cases[] = {
      {"0|C:/", true},
      {"0|c:", true},
      {"145|@/pub", true},
      {"255|@\\PUB", true},
      {"7x|@/pub", true},
      {"256|@/pub", false},
      {"-1|@/pub", false},
      {"01|@/pub", false},
      {"00|@/pub", false},
      {"4294967297|@/pub", false},  // would read as 1 if the number wrapped
      {"65552|@/pub", false},       // would read as 16 if kept to 16 bits first
      {"0|@/no-such-dir", false},
      {"1|@/file.txt", false},
      {"1|c", false},
      {"145@/pub", false},  // no '|'
      {"16|@/a\x01" "b", false},
      {"16|@/pub\t", false},
      {"16|" + tmp.Path() + "/pub", false},  // an existing directory, not in drive form
      {"16|1:/", false},
  };
  for (const EntryCase& c : cases) {
    std::string entry = At(c.entry, d);
    EXPECT_EQ(model::IsValidDirAccessEntry(entry), c.valid) << entry;
  }
}

// Splitting neither checks nor normalises: the backslash, the capitals and the trailing slash
// survive, and "7x" gives 7.
TEST(SplitDirAccessEntry, GivesPathAsWrittenAndLeadingRights) {
  std::string path = "stale";
  RightsValue rights = 999;
  model::SplitDirAccessEntry("7x|C:\\Pub/", path, rights);
  EXPECT_EQ(path, "C:\\Pub/");
  EXPECT_EQ(rights, 7);
}

struct Stored {
  std::string path;
  RightsValue rights;
};

// Insert takes the paths without the directory having to exist, so these trees need no files. The
// vector gives the order of insertion, not the order in the tree.
DirAccessTree TreeOf(const std::vector<Stored>& entries) {
  DirAccessTree tree;
  for (const Stored& e : entries) EXPECT_GE(tree.Insert(e.path, e.rights), 0) << e.path;
  return tree;
}

struct CheckCase {
  std::vector<Stored> tree;
  std::string path;
  RightsValue wanted;
  int expected;
};

// Results are 2 and -2 for a grant and a refusal by the path's own entry, 1 and -1 for the same by
// an ancestor, and 0 when nothing applies. With c:/pub at 1 and c: at 145, c:/pub itself is
// refused with -2, but c:/pub/x skips the entry that does not inherit and is granted by c: with 1.
// c:/public is not below c:/pub: whole path parts count, not a common beginning.
TEST(CheckDirAccess, OwnEntryFirstThenDeepestInheritingAncestor) {
  using namespace model;
  const CheckCase cases[] = {
      {{{"c:/pub", 144}}, "c:/pub/a/b", RightList, 1},
      {{{"c:/pub", 144}}, "c:/pub/a/b", RightRead, -1},
      {{{"c:/pub", 144}}, "c:/pub", RightList, 2},
      {{{"c:/pub", 144}}, "C:\\PUB\\", RightList, 2},
      {{{"c:/pub", 144}}, "c:", RightList, 0},
      {{{"c:/pub", 144}}, "c:/public", RightList, 0},
      {{{"c:/pub", 0}}, "c:/pub", 0, 2},  // nothing wanted: any own entry grants
      {{{"c:/pub", 1}, {"c:", 145}}, "c:/pub", RightList, -2},
      {{{"c:/pub", 1}, {"c:", 145}}, "c:/pub/x", RightList, 1},
      {{{"c:/a", 16}, {"c:/a", 1}}, "c:/a", RightList, -2},  // the smaller value stands first
      {{{"c:", 144}, {"c:", 129}}, "c:/x", RightList, 1},    // the larger inheriting value
      {{{"c:", 129}, {"c:/a", 128}}, "c:/a/b", RightRead, -1},  // the deeper ancestor wins
      {{}, "c:/a", RightList, 0},
  };
  for (const CheckCase& c : cases) {
    DirAccessTree tree = TreeOf(c.tree);
    EXPECT_EQ(CheckDirAccess(tree, c.path, c.wanted), c.expected)
        << c.path << " wanted " << c.wanted << " over " << c.tree.size() << " entries";
  }
}

TEST(CheckDirAccess, PathWhoseOwnEntryWasRemovedIsDecidedByAncestors) {
  using namespace model;
  DirAccessTree tree = TreeOf({{"c:", 144}, {"c:/pub", 1}, {"c:/pub/x", 1}});
  ASSERT_EQ(CheckDirAccess(tree, "c:/pub", RightList), -2);
  // This index starts at 0, unlike the positions of a holder, so 1 is the second entry after c:.
  ASSERT_TRUE(tree.RemoveByIndex(1));  // c:/pub; its node stays for c:/pub/x
  EXPECT_EQ(CheckDirAccess(tree, "c:/pub", RightList), 1);
}

struct HolderRights {
  std::vector<Stored> groups[2];  // entries of group 1 and group 2
  std::vector<Stored> user;
  bool granted;
};

// Holders are asked in the order group one, group two, user. For c:/a, group one grants through c:
// at 144 and group two refuses through c: at 128, so the later refusal wins; a user with c: at 144
// comes after both and turns it back into a grant. An own entry beats an inherited one whatever
// the order.
TEST(UserHasRight, OwnBeatsInheritedAndLaterHolderWinsAmongEquals) {
  using namespace model;
  const HolderRights cases[] = {
      {{{{"c:/a", 16}}, {}}, {{"c:", 128}}, true},
      {{{{"c:", 144}}, {{"c:", 128}}}, {}, false},
      {{{{"c:", 144}}, {{"c:", 128}}}, {{"c:", 144}}, true},
      {{{{"c:/a", 0}}, {}}, {{"c:", 144}}, false},      // the user's inherited entry loses
      {{{{"c:/a", 16}}, {{"c:/a", 1}}}, {}, false},    // the later own entry wins
      {{{{"c:/a", 1}}, {}}, {{"c:/a", 16}}, true},     // the user comes last
      {{{}, {}}, {}, false},
  };
  for (const HolderRights& c : cases) {
    GroupNode one("one"), two("two");
    one.DirAccess = TreeOf(c.groups[0]);
    two.DirAccess = TreeOf(c.groups[1]);
    AccessHolder user;
    user.DirAccess = TreeOf(c.user);
    EXPECT_EQ(UserHasRight(user, {&one, &two}, "c:/a", RightList), c.granted)
        << c.groups[0].size() << "/" << c.groups[1].size() << "/" << c.user.size();
  }
}

TEST(UserHasRight, GroupRightGrantsUserWithoutEntries) {
  using namespace model;
  GroupNode group("staff");
  group.DirAccess = TreeOf({{"c:/pub", 144}});
  AccessHolder user;
  EXPECT_TRUE(UserHasRight(user, {&group}, "c:/pub/docs", RightList));
  EXPECT_FALSE(UserHasRight(user, {&group}, "c:/pub/docs", RightWrite));
  EXPECT_FALSE(UserHasRight(user, {}, "c:/pub/docs", RightList));
}

}  // namespace
