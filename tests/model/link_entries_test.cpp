/*
 * Exercises the text form of link and virtual path entries, the name and directory checks beside
 * it, and the moving of an entry within a tree. An entry is a flag, a name, a location and a
 * destination joined by "|"; validators and parsers take it by reference and may turn its
 * backslashes into slashes. Parsed fields land in a node plus a separate location, which serves as
 * the path in the tree. The move tests flatten the tree into a list, so contents and order are
 * compared together before and after.
 */
#include "model/link_entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/helpers.h"
#include "tests/support/temp_dir.h"

namespace {

using model::LinkNode;
using model::LinkTree;

struct EntryCase {
  std::string entry;
  bool valid;
  std::string rewritten;  // the caller's text afterwards; empty: unchanged
};

// One table serves both validators, so a rule changed for links but not for virtual paths fails
// here. The last row shows that the rewriting does not depend on the verdict: the flag "2" is
// refused, yet the backslashes are already slashes.
TEST(LinkAndVirtPathEntries, ValidatorsAcceptTheSameEntriesAndRewriteBackslashes) {
  const EntryCase cases[] = {
      {"1|pub|C:/ftp|D:/pub", true, ""},
      {"0|x|c:|d:", true, ""},
      {"1|pub|C:\\ftp|D:\\pub", true, "1|pub|C:/ftp|D:/pub"},
      {"1|c:|c:/a|c:/b", true, ""},
      {"1|a:b|C:/ftp|D:/pub", true, ""},
      {"1|pub|C://ftp/|D:/pub", true, ""},  // empty components pass
      {"1|pub|C:/ftp|D:/pub|extra", true, ""},
      {"1|pub|C:/ftp|D:/pub|a*b", true, ""},
      {"1|pub|/ftp|D:/pub", false, ""},  // not in drive form
      {"1|pub|C:/ftp|/pub", false, ""},
      {"1|pub|1:/ftp|D:/pub", false, ""},
      {"1|pub|C:/ftp", false, ""},  // no destination
      {"2|pub|C:/ftp|D:/pub", false, ""},
      {"11|pub|C:/ftp|D:/pub", false, ""},
      {"1||C:/ftp|D:/pub", false, ""},
      {"1|a*b|C:/ftp|D:/pub", false, ""},
      {"1|ab:|C:/ftp|D:/pub", false, ""},
      {"1|pub|x|D:/pub", false, ""},
      {"1|pub|C:/f?p|D:/pub", false, ""},
      {"1|pub|C:/ftp/d:x:|D:/pub", false, ""},
      {"1|p\x01" "b|C:/ftp|D:/pub", false, ""},
      {"1|pub|C:/ftp|D:/pub\t", false, ""},
      {"1|pub|C:/ftp|D:/pub|\x7" "x", false, ""},
      {"1|a|c:\\b", false, ""},  // 8 characters: left as it was
      {"2|pub|C:\\ftp|D:\\pub", false, "2|pub|C:/ftp|D:/pub"},
  };
  for (const EntryCase& c : cases) {
    for (bool link : {true, false}) {
      // The validators modify their argument, so each gets a fresh copy; otherwise the second
      // would see text the first had already rewritten.
      std::string entry = c.entry;
      bool valid = link ? model::IsValidLinkEntry(entry) : model::IsValidVirtPathEntry(entry);
      EXPECT_EQ(valid, c.valid) << c.entry << (link ? " as link" : " as virtual path");
      EXPECT_EQ(entry, c.rewritten.empty() ? c.entry : c.rewritten) << c.entry;
    }
  }
}

TEST(LinkAndVirtPathEntries, ParseGivesLocationAndNodeAndTextRoundTrips) {
  std::string entry = "0|Pub|C:\\Ftp|D:\\x";
  std::string location;
  LinkNode link;
  // Set against the "0" flag in the entry, so the later check proves that parsing writes the flag
  // even when it is false.
  link.Active = true;
  ASSERT_TRUE(model::ParseLinkEntry(entry, location, link));
  EXPECT_EQ(location, "C:/Ftp");
  EXPECT_EQ(link.Name, "Pub");
  EXPECT_EQ(link.Destination, "D:/x");
  EXPECT_FALSE(link.Active);
  EXPECT_EQ(model::LinkEntryText(location, link), "0|Pub|C:/Ftp|D:/x");

  // The fifth field is accepted but not kept: the text built from the node ends after the
  // destination, so a round trip drops "more".
  std::string virtEntry = "1|pub|C:/ftp|D:/pub|more";
  model::VirtPathNode virt;
  ASSERT_TRUE(model::ParseVirtPathEntry(virtEntry, location, virt));
  EXPECT_TRUE(virt.Active);
  EXPECT_EQ(model::VirtPathEntryText(location, virt), "1|pub|C:/ftp|D:/pub");

  // With no destination the parse must fail before it writes anything, so a caller can keep using
  // its old location and node.
  std::string bad = "1|pub|C:/ftp";
  LinkNode untouched;
  location = "stale";
  EXPECT_FALSE(model::ParseLinkEntry(bad, location, untouched));
  EXPECT_EQ(location, "stale");
  EXPECT_TRUE(untouched.Name.empty());
}

TEST(LinkAndVirtPathEntries, NewNodesAreEmptyAndInactive) {
  LinkNode link;
  model::VirtPathNode virt;
  EXPECT_TRUE(link.Name.empty() && link.Destination.empty());
  EXPECT_FALSE(link.Active);
  EXPECT_TRUE(virt.Name.empty() && virt.Destination.empty());
  EXPECT_FALSE(virt.Active);
}

TEST(IsValidFileName, RefusesReservedCharactersMisplacedColonAndControlBytes) {
  // A colon passes only as the second character after a letter, so "Z:x" is valid while "1:" and
  // "ab:" are not, and "c:d:" fails on its second colon. Control bytes are refused up to 0x1f,
  // whereas 0x7f passes. The empty name passes too, so callers that need a name must test for that
  // themselves.
  const std::pair<std::string, bool> cases[] = {
      {"readme.txt", true}, {"", true},     {"c:", true},      {"Z:x", true},
      {"a b~#.", true},     {"\x7f", true}, {"a\"b", false},   {"a|b", false},
      {"a<b", false},       {"a>b", false}, {"a\\b", false},   {"a/b", false},
      {"a*b", false},       {"a?b", false}, {"1:", false},     {":", false},
      {"ab:", false},       {"c:d:", false}, {"a\x1f", false}, {"\tx", false},
  };
  for (const auto& [name, valid] : cases) {
    EXPECT_EQ(model::IsValidFileName(name), valid) << "'" << name << "'";
  }
}

TEST(IsExistingDirectoryPath, ExistingDriveFormDirectoryWithoutFinalSlash) {
  testing_support::TempDir tmp;
  ASSERT_EQ(mkdir((tmp.Path() + "/ftp").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tmp.Path() + "/a\x01" "b").c_str(), 0755), 0);
  tmp.WriteFile("file.txt", "x");
  const std::string d = tmp.DrivePath();
  // These two directories must be there, or the refusals expected below would prove nothing: they
  // have to come from the control byte and from the missing drive form, not from an absent
  // directory.
  ASSERT_TRUE(model::DirectoryExists(d + "/a\x01" "b"));
  ASSERT_TRUE(model::DirectoryExists(tmp.Path() + "/ftp"));
  // The directory was created as "ftp" and is also found as "FTP" behind a backslash, so neither
  // letter case nor separator style matters. A final slash is refused even for a directory that
  // exists.
  const std::pair<std::string, bool> cases[] = {
      {"C:", true},
      {"c:", true},
      {d + "/ftp", true},
      {d + "\\FTP", true},
      {"C:/", false},
      {d + "/ftp/", false},
      {"", false},
      {d + "/file.txt", false},
      {d + "/none", false},
      {d + "/a\x01" "b", false},
      {tmp.Path() + "/ftp", false},  // exists, but not in drive form
  };
  for (const auto& [path, valid] : cases) {
    EXPECT_EQ(model::IsExistingDirectoryPath(path), valid) << "'" << path << "'";
  }
}

// Flat copy of one tree entry with its location. The defaulted comparison covers all four fields,
// including the active flag, so whole listings can be compared with one check.
struct Listed {
  std::string location;
  std::string name;
  std::string destination;
  bool active;
  bool operator==(const Listed&) const = default;
};

std::vector<Listed> Listing(const LinkTree& tree) {
  std::vector<Listed> out;
  // Positions run from 0 to Count() - 1 and each must yield an entry, which is why the pointer is
  // used without a test.
  for (std::int32_t i = 0; i < tree.Count(); ++i) {
    std::string key;
    const LinkNode* node = tree.GetByIndex(i, key);
    out.push_back({key, node->Name, node->Destination, node->Active});
  }
  return out;
}

TEST(MoveTreeEntry, MovesTheAddressedEntryAndGivesItsNewPosition) {
  LinkTree tree;
  // Two entries that differ only in whether they are in force.
  tree.Insert("c:/a", {"up", "c:/x", false});
  tree.Insert("c:/a", {"up", "c:/x", true});
  tree.Insert("c:/c", {"z", "c:/y", true});
  // Position 1 is the active twin, and the inactive one at 0 must survive. Addressing by position
  // matters here because name, destination and path are the same for both.
  EXPECT_EQ(model::MoveTreeEntry(tree, 1, "C:\\B", LinkNode{"up", "c:/x", true}), 1);
  EXPECT_EQ(Listing(tree), (std::vector<Listed>{{"c:/a", "up", "c:/x", false},
                                                {"c:/b", "up", "c:/x", true},
                                                {"c:/c", "z", "c:/y", true}}));
  // The returned position counts the tree after the old entry has gone: with three entries, moving
  // the first to the end gives 2, not 3.
  EXPECT_EQ(model::MoveTreeEntry(tree, 0, "c:/d", LinkNode{"w", "c:/x", false}), 2);
  EXPECT_EQ(Listing(tree), (std::vector<Listed>{{"c:/b", "up", "c:/x", true},
                                                {"c:/c", "z", "c:/y", true},
                                                {"c:/d", "w", "c:/x", false}}));
  // With three entries the last position is 2, so 3 addresses nothing and the tree must stay
  // unchanged.
  EXPECT_EQ(model::MoveTreeEntry(tree, 3, "c:/e", LinkNode{"w", "c:/x", false}),
            LinkTree::OtherFailure);
  EXPECT_EQ(tree.Count(), 3);
}

// A per-path limit of one makes the insert at an occupied path fail, with room in the tree
// (nothing is touched) and in a full tree (the old entry must be put back).
TEST(MoveTreeEntry, RefusedInsertLeavesTheOldEntryAsItWas) {
  for (bool full : {false, true}) {
    LinkTree tree(1);
    ASSERT_GE(tree.Insert("c:/a", {"up", "c:/x", true}), 0);
    ASSERT_GE(tree.Insert("c:/b", {"up", "c:/y", false}), 0);
    // Each filler gets a path of its own, since the limit of one would refuse a second entry at
    // the same path. Splitting by 200 spreads them over directories: i = 450 gives "c:/f/2/50".
    // When full is false the loop does not run.
    for (std::int32_t i = 0; full && tree.Count() < LinkTree::MaxEntries; ++i) {
      std::string path = "c:/f/" + std::to_string(i / 200) + "/" + std::to_string(i % 200);
      ASSERT_GE(tree.Insert(path, {"n", "c:/z", true}), 0);
    }
    const std::vector<Listed> before = Listing(tree);
    // The target "c:/b" already holds its one permitted entry, so the insert is refused whether or
    // not the tree has room.
    EXPECT_EQ(model::MoveTreeEntry(tree, 0, "c:/b", LinkNode{"new", "c:/q", true}),
              LinkTree::PathFull)
        << "full " << full;
    EXPECT_EQ(Listing(tree), before) << "full " << full;
  }
}

}  // namespace
