/*
 * Tests the path tree, which stores sorted entries under normalized path keys and addresses them
 * by path or by position in the whole tree. Two text dumps carry most checks: one shows the
 * internal structure with bounds and counts, the other lists the entries in order, so a test can
 * compare the tree before and after an operation. The replaced allocation functions let a test
 * make an insert fail at a chosen allocation. That counter is shared by the whole program, so it
 * must be disarmed before anything else allocates.
 */
#include "model/path_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "model/helpers.h"

// Every allocation of this test program passes here, so a test can make the next ones fail.
namespace {
// Number of allocations that still succeed once armed. With 2, two calls pass and lower it to 1
// and then 0, and the third throws.
std::atomic<long> allocationsBeforeFailure{-1};  // -1: never fail
}  // namespace

void* operator new(std::size_t size) {
  long left = allocationsBeforeFailure.load();
  // Once failed, everything fails until disarmed: recovery must not allocate.
  if (left == 0) throw std::bad_alloc();
  if (left > 0) allocationsBeforeFailure.store(left - 1);
  // A request for zero bytes must still return a usable non-null pointer, while malloc(0) may
  // return null, so at least one byte is requested.
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
// Kept out of line: inlined, the compiler would see malloc's block reach free from operator new.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
// Delete expressions that know the object's size may choose this overload. The block came from
// malloc, which needs just the address to release it, so the size goes unused.
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using Rights = model::PathTree<std::uint16_t>;

// Entry type with fields beyond its sort name. The tests below show the name deciding the order,
// and removal by value comparing name and destination but not Active.
struct Named {
  std::string Name;
  std::string Destination;
  bool Active = false;
};
using NamedTree = model::PathTree<Named>;

// Overloads that let the dump helpers work with either entry type. For Named just the name is
// shown, so tests that care about Destination or Active read the entries themselves.
std::string Show(std::uint16_t value) { return model::IntToStr(value); }
std::string Show(const Named& value) { return value.Name; }

// The whole structure: per level its bounds, per node its component, count and own entries.
template <typename Entry>
void DumpLevel(const model::PathTreeLevel<Entry>& level, std::string& out) {
  // The bounds give the smallest and largest depth and length of the keys that hold entries in
  // this level or below, measured from this level. For "a" and "xyz/q" the top level reads
  // "[1-2,1-5]", while the level below "xyz" reads "[1-1,1-1]".
  out += "[" + model::IntToStr(level.MinDepth) + "-" + model::IntToStr(level.MaxDepth) + "," +
         model::IntToStr(level.MinLength) + "-" + model::IntToStr(level.MaxLength) + "]";
  for (const auto& node : level.Nodes) {
    out += " " + node->Component + "(" + model::IntToStr(node->SubtreeCount) + ")";
    // A node created just as a step on the way to a deeper key has no entry list at all, whereas
    // one whose entries were all removed keeps an empty list, shown as "<>". The dump keeps the
    // two states apart.
    if (node->Entries) {
      out += "=";
      if (node->Entries->empty()) out += "<>";
      for (std::size_t i = 0; i < node->Entries->size(); ++i) {
        out += (i ? "," : "") + Show((*node->Entries)[i]);
      }
    }
    if (node->ChildLevel) {
      out += " {";
      // One call per tree level, so the test with the very deep key dumps its tree only after the
      // entries are gone.
      DumpLevel(*node->ChildLevel, out);
      out += "}";
    }
  }
}

template <typename Tree>
std::string Shape(const Tree& tree) {
  // A tree that was never filled has no Root. One that was emptied by removals keeps an empty Root
  // and prints "[0-0,0-0]" instead.
  if (!tree.Root()) return "none";
  std::string out;
  DumpLevel(*tree.Root(), out);
  return out;
}

// Every entry by position: "key:entry" separated by blanks.
template <typename Tree>
std::string Listing(const Tree& tree) {
  std::string out;
  for (std::int32_t i = 0; i < tree.Count(); ++i) {
    std::string key;
    const auto* entry = tree.GetByIndex(i, key);
    // Count() and the walk by position must agree. A gap is written into the text, so the
    // comparison fails with the position visible instead of dereferencing null.
    if (!entry) return out + " <hole at " + model::IntToStr(i) + ">";
    out += (i ? " " : "") + key + ":" + Show(*entry);
  }
  return out;
}

struct Stored {
  std::string path;
  std::uint16_t value;
};

Rights Build(const std::vector<Stored>& entries) {
  Rights tree;
  // Failures are negative codes, so any position from 0 up is a success. A fatal ASSERT cannot be
  // used here because the function returns a value.
  for (const Stored& e : entries) EXPECT_GE(tree.Insert(e.path, e.value), 0) << e.path;
  return tree;
}

// 3 and 7 at a, 1 at a/b, 1 at b.
Rights Reference() { return Build({{"b", 1}, {"a", 7}, {"a", 3}, {"a/b", 1}}); }

TEST(PathTreeKeys, NormalizePath) {
  struct Case {
    std::string path;
    std::string key;
  };
  // Backslashes become slashes, empty components vanish and A-Z turn to lower case. Dots stay as
  // they are: "a/./../B" keeps both dot components, so callers that want them resolved must do so
  // beforehand.
  const Case cases[] = {
      {"C:\\Ftp\\\\Pub\\", "c:/ftp/pub"},
      {"c:/ftp/pub", "c:/ftp/pub"},
      {"/", ""},
      {"//", ""},
      {"", ""},
      {"\\/\\", ""},
      {"//a//B\\\\c//", "a/b/c"},
      {"AZ@[`{az", "az@[`{az"},  // only A-Z change
      {"\xC4\xD6/\xE4", "\xC4\xD6/\xE4"},
      {"a/./../B", "a/./../b"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    Rights::NormalizePath(path);
    EXPECT_EQ(path, c.key) << c.path;
  }
}

TEST(PathTreeKeys, DepthAndLength) {
  struct Case {
    std::string path;
    std::uint32_t depth;
    std::uint32_t length;
  };
  // The empty key has depth 1, like "a", because it counts as one empty component. Separators
  // count toward the length: "c:/ftp/pub" is 2 + 1 + 3 + 1 + 3 = 10.
  const Case cases[] = {{"", 1, 0}, {"a", 1, 1}, {"a/b", 2, 3}, {"c:/ftp/pub", 3, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(Rights::PathDepth(c.path), c.depth) << c.path;
    EXPECT_EQ(Rights::PathLength(c.path), c.length) << c.path;
  }
}

TEST(PathTreeOrder, BuildingTheReferenceTreeReportsEachPosition) {
  Rights tree;
  // Each position is the one held right after that insert. "a" goes before "b", 3 goes before 7,
  // and "a/b" follows both entries of "a", hence 2.
  EXPECT_EQ(tree.Insert("b", 1), 0);
  EXPECT_EQ(tree.Insert("a", 7), 0);
  EXPECT_EQ(tree.Insert("A", 3), 0);
  EXPECT_EQ(tree.Insert("a\\b", 1), 2);
  EXPECT_EQ(tree.Count(), 4);
  EXPECT_EQ(Listing(tree), "a:3 a:7 a/b:1 b:1");
}

TEST(PathTreeOrder, InsertReportsThePositionInTheWholeTree) {
  struct Case {
    std::string path;
    std::uint16_t value;
    std::int32_t position;
    std::string listing;
  };
  // The order is a node's own entries by value, then everything below it, then the next sibling.
  // "a!" shows why components are compared and not whole keys: '!' sorts before '/', so as plain
  // text "a!" would come ahead of "a/b". A duplicate goes behind its equal: the second 7 lands at
  // 2.
  const Case cases[] = {
      {"a/a", 2, 2, "a:3 a:7 a/a:2 a/b:1 b:1"},
      {"a", 5, 1, "a:3 a:5 a:7 a/b:1 b:1"},
      {"a", 7, 2, "a:3 a:7 a:7 a/b:1 b:1"},
      {"a", 2, 0, "a:2 a:3 a:7 a/b:1 b:1"},
      {"0", 9, 0, "0:9 a:3 a:7 a/b:1 b:1"},
      {"c", 1, 4, "a:3 a:7 a/b:1 b:1 c:1"},
      {"\\", 4, 0, ":4 a:3 a:7 a/b:1 b:1"},
      {"A\\B\\", 0, 2, "a:3 a:7 a/b:0 a/b:1 b:1"},
      {"a/b/c", 0, 3, "a:3 a:7 a/b:1 a/b/c:0 b:1"},
      {"a!", 1, 3, "a:3 a:7 a/b:1 a!:1 b:1"},  // a component, not the key, decides
      {"\xE4", 1, 4, "a:3 a:7 a/b:1 b:1 \xE4:1"},  // bytes compare unsigned
  };
  for (const Case& c : cases) {
    Rights tree = Reference();
    EXPECT_EQ(tree.Insert(c.path, c.value), c.position) << c.path;
    EXPECT_EQ(Listing(tree), c.listing) << c.path;
  }
}

TEST(PathTreeOrder, InsertReportsThePositionOfTheNewEntryAmongEqualOnes) {
  NamedTree tree;
  EXPECT_EQ(tree.Insert("c:/loc", {"docs", "d1", true}), 0);
  EXPECT_EQ(tree.Insert("c:/loc", {"Docs", "x", true}), 0);
  // "docs" already exists, so the new one goes behind it, at 2. "apps" then takes 1, because
  // capital letters sort first and names, unlike paths, keep their case. That pushes "d2" to 3.
  EXPECT_EQ(tree.Insert("c:/loc", {"docs", "d2", true}), 2);
  EXPECT_EQ(tree.Insert("c:/loc", {"apps", "y", true}), 1);
  std::string key;
  EXPECT_EQ(tree.GetByIndex(3, key)->Destination, "d2");
  std::vector<Named> found;
  ASSERT_TRUE(tree.CollectAt("C:\\LOC\\", found));
  std::string seen;
  for (const Named& n : found) seen += n.Name + ">" + n.Destination + " ";
  EXPECT_EQ(seen, "Docs>x apps>y docs>d1 docs>d2 ");
}

TEST(PathTreeLookups, GetByIndexGivesEachEntryWithItsKey) {
  Rights tree = Reference();
  struct Case {
    std::int32_t index;
    bool found;
    std::uint16_t value;
    std::string key;
  };
  // Four entries make 4 the first position past the end. A miss must leave the caller's key alone,
  // which the "untouched" rows check.
  const Case cases[] = {
      {0, true, 3, "a"},      {1, true, 7, "a"},        {2, true, 1, "a/b"},
      {3, true, 1, "b"},      {4, false, 0, "untouched"}, {-1, false, 0, "untouched"},
      {32767, false, 0, "untouched"},
  };
  for (const Case& c : cases) {
    std::string key = "untouched";
    const std::uint16_t* entry = tree.GetByIndex(c.index, key);
    ASSERT_EQ(entry != nullptr, c.found) << c.index;
    if (entry) {
      EXPECT_EQ(*entry, c.value) << c.index;
    }
    EXPECT_EQ(key, c.key) << c.index;
  }
  // The reference is the stored entry itself; a value written through it keeps its place.
  std::string key;
  *tree.GetByIndex(0, key) = 9;
  EXPECT_EQ(Listing(tree), "a:9 a:7 a/b:1 b:1");
}

TEST(PathTreeLookups, CollectAtTakesTheExactKeyOnly) {
  Rights tree = Reference();
  struct Case {
    std::string path;
    bool found;
    std::vector<std::uint16_t> entries;
  };
  const Case cases[] = {
      {"A\\", true, {3, 7}}, {"//a", true, {3, 7}}, {"a/b", true, {1}}, {"a/b/c", false, {}},
      {"a/x", false, {}},    {"x", false, {}},      {"", false, {}},
  };
  for (const Case& c : cases) {
    // The leftover 99 must disappear even when the path is not found: a tree with entries clears
    // the output before reporting a miss.
    std::vector<std::uint16_t> out{99};
    EXPECT_EQ(tree.CollectAt(c.path, out), c.found) << c.path;
    EXPECT_EQ(out, c.entries) << c.path;
  }
}

TEST(PathTreeLookups, CollectAlongPathGathersTheDirectoriesAbove) {
  Rights tree = Reference();
  struct Case {
    std::string path;
    bool found;
    std::uint16_t first;
    std::vector<std::uint16_t> above;
  };
  // The result is the first entry at the exact path, while the output receives the entries of the
  // directories above it, topmost first. For "a/b" that is a pointer to 1 and the list 3, 7; the
  // path's own entries stay out of the list.
  const Case cases[] = {
      {"a/b/c/d", false, 0, {3, 7, 1}},  // deeper than anything stored still inherits
      {"A\\B\\", true, 1, {3, 7}},
      {"a", true, 3, {}},
      {"b/x", false, 0, {1}},
      {"a/x/y", false, 0, {3, 7}},
      {"z", false, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint16_t> out{99};
    const std::uint16_t* first = std::as_const(tree).CollectAlongPath(c.path, out);
    ASSERT_EQ(first != nullptr, c.found) << c.path;
    if (first) {
      EXPECT_EQ(*first, c.first) << c.path;
    }
    EXPECT_EQ(out, c.above) << c.path;
  }
  std::vector<std::uint16_t> out;
  std::string key;
  // Compares addresses, not values: both calls must lead to the same stored entry, "a/b" at
  // position 2.
  EXPECT_EQ(tree.CollectAlongPath("a/b", out), tree.GetByIndex(2, key));
}

TEST(PathTreeLookups, AnEmptyTreeAnswersNothingAndLeavesTheOutputs) {
  Rights never;
  // Covers the second kind of empty tree, in which Root remains after the last removal. Both kinds
  // must behave alike, and both leave the output at 99, unlike a miss in a tree that holds
  // entries.
  Rights emptied = Build({{"a", 1}});
  ASSERT_TRUE(emptied.Remove("a", 1));
  ASSERT_NE(emptied.Root(), nullptr);
  for (Rights* tree : {&never, &emptied}) {
    std::vector<std::uint16_t> out{99};
    EXPECT_FALSE(tree->CollectAt("a", out));
    EXPECT_EQ(tree->CollectAlongPath("a", out), nullptr);
    EXPECT_EQ(out, std::vector<std::uint16_t>{99});
    std::string key = "untouched";
    EXPECT_EQ(tree->GetByIndex(0, key), nullptr);
    EXPECT_EQ(key, "untouched");
    EXPECT_EQ(tree->Count(), 0);
    EXPECT_FALSE(tree->Remove("a", 1));
    EXPECT_FALSE(tree->RemoveByIndex(0));
  }
}

TEST(PathTreeLookups, TheRootDirectoryKeyIsEmptyAndNoAncestor) {
  Rights tree = Build({{"a", 3}, {"/", 5}});
  for (const char* path : {"", "/", "\\", "//"}) {
    std::vector<std::uint16_t> out;
    EXPECT_TRUE(tree.CollectAt(path, out)) << path;
    EXPECT_EQ(out, std::vector<std::uint16_t>{5}) << path;
  }
  std::string key = "x";
  ASSERT_NE(tree.GetByIndex(0, key), nullptr);
  EXPECT_EQ(key, "");
  std::vector<std::uint16_t> out;
  // The empty key is a sibling of "a" on the top level, not its parent, so its 5 is not inherited
  // and the result holds just the 3.
  EXPECT_EQ(tree.CollectAlongPath("a/x", out), nullptr);
  EXPECT_EQ(out, std::vector<std::uint16_t>{3});
}

TEST(PathTreeLookups, ANodeKeptForEntriesBelowItHoldsNone) {
  Rights tree = Reference();
  // Once 3 and 7 are gone, "a" exists just to lead to "a/b". It can still be found as a node, but
  // it has no first entry to return.
  ASSERT_TRUE(tree.Remove("a", 3));
  ASSERT_TRUE(tree.Remove("a", 7));
  std::vector<std::uint16_t> out{99};
  EXPECT_EQ(tree.CollectAlongPath("a", out), nullptr);
  EXPECT_TRUE(out.empty());
  out = {99};
  EXPECT_TRUE(tree.CollectAt("a", out));  // b keeps depth 1 inside the bounds of Root
  EXPECT_TRUE(out.empty());
  ASSERT_TRUE(tree.Remove("b", 1));
  // Everything left lies two deep, so the bounds turn a away before any component is compared.
  EXPECT_FALSE(tree.CollectAt("a", out));
  EXPECT_EQ(tree.FindNode("a"), nullptr);
  EXPECT_NE(tree.FindNode("a/b"), nullptr);
}

TEST(PathTreeShape, InsertsWidenAndRemovalsPruneAndRecompute) {
  struct Case {
    std::vector<Stored> inserted;
    std::vector<Stored> removed;
    std::string shape;
  };
  // Each row gives inserts, removals and the resulting shape. In the row with "a/bb/d", removing
  // "a/b/c" leaves depths 1 to 3 and lengths 1 to 6 at the top, and below "a" the key "bb/d" gives
  // depth 2 and length 4. Bounds must therefore be recomputed on every level along the path, not
  // just where the entry was.
  const Case cases[] = {
      {{{"a", 3}, {"a/b", 1}, {"b", 1}, {"xyz/q", 2}},
       {},
       "[1-2,1-5] a(2)=3 {[1-1,1-1] b(1)=1} b(1)=1 xyz(1) {[1-1,1-1] q(1)=2}"},
      {{{"a", 3}, {"a/b", 1}}, {{"a/b", 1}}, "[1-1,1-1] a(1)=3"},
      {{{"a", 3}}, {{"a", 3}}, "[0-0,0-0]"},
      {{{"a", 3}, {"a/b", 1}}, {{"a", 3}}, "[2-2,3-3] a(1)=<> {[1-1,1-1] b(1)=1}"},
      {{{"a", 1}, {"a/b/c", 1}}, {{"a/b/c", 1}}, "[1-1,1-1] a(1)=1"},
      {{{"a/b/c", 1}, {"a/bb/d", 1}, {"x", 1}},
       {{"a/b/c", 1}},
       "[1-3,1-6] a(1) {[2-2,4-4] bb(1) {[1-1,1-1] d(1)=1}} x(1)=1"},
      // A removal that finds nothing changes nothing.
      {{{"a/b", 1}}, {{"a", 1}, {"a/b", 2}, {"a/b/c", 1}}, "[2-2,3-3] a(1) {[1-1,1-1] b(1)=1}"},
  };
  for (const Case& c : cases) {
    Rights tree = Build(c.inserted);
    std::int32_t expected = static_cast<std::int32_t>(c.inserted.size());
    // Some rows remove things that are not there, so the expected count drops only for removals
    // that report success.
    for (const Stored& r : c.removed) expected -= tree.Remove(r.path, r.value) ? 1 : 0;
    EXPECT_EQ(Shape(tree), c.shape);
    EXPECT_EQ(tree.Count(), expected);
  }
  // The bounds of Root alone reject a key deeper than anything left.
  Rights tree = Build({{"a", 1}, {"a/b/c", 1}});
  ASSERT_TRUE(tree.Remove("a/b/c", 1));
  EXPECT_EQ(tree.Root()->MaxDepth, 1u);
  EXPECT_EQ(tree.FindNode("a/b/c"), nullptr);
  EXPECT_NE(tree.FindNode("a"), nullptr);
}

TEST(PathTreeCapacity, HoldsAtMost32767EntriesAndTakesOneMoreAfterARemoval) {
  Rights tree;
  int refused = 0;
  // Spreads the entries over 64 paths, about 512 each, so the limit of the whole tree is what gets
  // reached. Refusals are counted and checked once after the loop.
  for (int i = 0; i < Rights::MaxEntries; ++i) {
    // append, not a literal + a temporary: GCC 12 at -O3 warns of an overlap (-Wrestrict) there.
    std::string name = std::string("d").append(model::IntToStr(i % 64));
    refused += tree.Insert(name, static_cast<std::uint16_t>(i)) < 0;
  }
  ASSERT_EQ(refused, 0);
  ASSERT_EQ(tree.Count(), 32767);
  std::string before = Shape(tree);
  // A full tree must refuse both a new path and an existing one, and the new path must leave no
  // empty node behind, which the shape check would show.
  EXPECT_EQ(tree.Insert("new", 1), Rights::TreeFull);
  EXPECT_EQ(tree.Insert("d0", 1), Rights::TreeFull);
  EXPECT_EQ(Shape(tree), before);

  ASSERT_TRUE(tree.Remove("d0", 0));
  EXPECT_GE(tree.Insert("new", 1), 0);
  EXPECT_EQ(tree.Insert("new", 2), Rights::TreeFull);
  // "new" sorts after all the "d" paths, so the last position holds the entry just added and
  // removing it frees one place again.
  ASSERT_TRUE(tree.RemoveByIndex(tree.Count() - 1));
  EXPECT_GE(tree.Insert("new", 2), 0);
  EXPECT_EQ(tree.Count(), 32767);
}

TEST(PathTreeRemoval, ByPositionTakesTheAddressedEntryByValueTheFirstMatch) {
  struct Case {
    const char* what;
    std::int32_t index;  // -1: remove by value instead
    Named value;
    bool removed;
    std::vector<bool> activeLeft;
  };
  // The two stored entries differ only in Active. A position tells them apart; a value does not,
  // so giving the inactive one removes the first match, which is the active one, and leaves
  // {false}.
  const Case cases[] = {
      {"second by position", 1, {}, true, {true}},
      {"first by position", 0, {}, true, {false}},
      {"past the end", 2, {}, false, {true, false}},
      {"by value, inactive given", -1, {"n", "d", false}, true, {false}},
      {"by value, other destination", -1, {"n", "e", false}, false, {true, false}},
      {"by value, other name case", -1, {"N", "d", true}, false, {true, false}},
  };
  for (const Case& c : cases) {
    NamedTree tree;
    tree.Insert("c:/loc", {"n", "d", true});
    tree.Insert("c:/loc", {"n", "d", false});
    bool removed = c.index >= 0 ? tree.RemoveByIndex(c.index) : tree.Remove("C:\\Loc", c.value);
    EXPECT_EQ(removed, c.removed) << c.what;
    std::vector<bool> activeLeft;
    std::string key;
    for (std::int32_t i = 0; i < tree.Count(); ++i) activeLeft.push_back(tree.GetByIndex(i, key)->Active);
    EXPECT_EQ(activeLeft, c.activeLeft) << c.what;
  }
}

TEST(PathTreeRemoval, ByPositionPrunesLikeByValue) {
  Rights tree = Reference();
  // Removing the sole entry below "a" also drops its child level and shrinks the bounds. Later
  // entries move up, so "b" is next at position 2.
  ASSERT_TRUE(tree.RemoveByIndex(2));  // a/b:1
  EXPECT_EQ(Shape(tree), "[1-1,1-1] a(2)=3,7 b(1)=1");
  ASSERT_TRUE(tree.RemoveByIndex(2));  // b:1
  ASSERT_TRUE(tree.RemoveByIndex(0));
  ASSERT_TRUE(tree.RemoveByIndex(0));
  EXPECT_EQ(Shape(tree), "[0-0,0-0]");
  EXPECT_FALSE(tree.RemoveByIndex(0));
}

TEST(PathTreeFailure, AFailedAllocationLeavesTheTreeAsItWas) {
  // Long texts, so that copying an entry allocates too.
  const std::string longName(40, 'n');
  struct Case {
    bool startEmpty;
    std::string path;
  };
  const Case cases[] = {
      {true, "c:/x/y/z"},        // the first insert creates Root
      {false, "c:/a/new/deeper"},  // new nodes below an existing one
      {false, "c:/a/b/c"},       // the first child level of a node with entries
      {false, "c:/a"},           // a path that exists
      {false, "c:"},             // a node that had only entries below it
      {false, ""},
  };
  for (const Case& c : cases) {
    int failures = 0;
    // Lets n allocations succeed and fails the next one, with n growing until the insert gets
    // through. Each allocation the insert makes is thereby the failing one in some round, and a
    // fresh tree per round keeps the rounds independent.
    for (long n = 0; n < 200; ++n) {
      NamedTree tree;
      if (!c.startEmpty) {
        ASSERT_GE(tree.Insert("c:/a", {longName + "1", longName, true}), 0);
        ASSERT_GE(tree.Insert("c:/a/b", {longName + "2", longName, true}), 0);
      }
      // The dumps and the entry are built before arming, since they allocate too and would use up
      // the count or throw outside the insert.
      const std::string shape = Shape(tree);
      const std::string listing = Listing(tree);
      const Named entry{longName + "0", longName, true};
      allocationsBeforeFailure.store(n);
      std::int32_t result = tree.Insert(c.path, entry);
      // Disarms before any check runs, because the dumps and test messages need memory.
      allocationsBeforeFailure.store(-1);
      if (result == NamedTree::OutOfMemory) {
        ++failures;
        EXPECT_EQ(Shape(tree), shape) << c.path << " failing allocation " << n;
        EXPECT_EQ(Listing(tree), listing) << c.path << " failing allocation " << n;
        EXPECT_EQ(tree.Count(), c.startEmpty ? 0 : 2);
        continue;
      }
      EXPECT_GE(result, 0) << c.path;
      EXPECT_NE(Shape(tree), shape) << c.path;
      break;
    }
    // At least two different failing allocations must have been seen; otherwise the loop could
    // pass without exercising recovery.
    EXPECT_GE(failures, 2) << c.path;
  }
}

TEST(PathTreeFailure, AFullPathRefusesAndLeavesTheTreeAsItWas) {
  Rights one(1);
  ASSERT_EQ(one.Insert("a", 1), 0);
  std::string shape = Shape(one);
  // "A/" normalizes to "a", which already holds its one entry. The limit applies to each path
  // separately, so "a/b" is still accepted below.
  EXPECT_EQ(one.Insert("A/", 2), Rights::PathFull);
  EXPECT_EQ(Shape(one), shape);
  EXPECT_EQ(one.Insert("a/b", 2), 1);

  Rights none(0);
  EXPECT_EQ(none.Insert("x/y", 1), Rights::PathFull);
  // With a limit of 0 even the first insert is refused, and it must not leave a Root or the nodes
  // for "x/y" behind.
  EXPECT_EQ(Shape(none), "none");
  EXPECT_EQ(none.Count(), 0);
}

TEST(PathTreeCopy, ACopyIsDeepAndIndependent) {
  Rights original(5);
  for (const Stored& e : std::vector<Stored>{{"a", 3}, {"a/b", 1}, {"a/b/c", 2}, {"b", 1}}) {
    ASSERT_GE(original.Insert(e.path, e.value), 0);
  }
  const std::string shape = Shape(original);
  Rights copy(original);
  EXPECT_EQ(Shape(copy), shape);
  // The per-path limit travels with the copy, not just the entries.
  EXPECT_EQ(copy.PerPathLimit(), 5u);
  // Removals prune through the copy's own links; the original must not notice.
  ASSERT_TRUE(copy.Remove("a/b/c", 2));
  ASSERT_TRUE(copy.Remove("a/b", 1));
  EXPECT_EQ(Shape(copy), "[1-1,1-1] a(1)=3 b(1)=1");
  EXPECT_EQ(Shape(original), shape);
  EXPECT_EQ(copy.Insert("a/b", 4), 1);

  Rights moved(std::move(copy));
  EXPECT_EQ(moved.Count(), 3);
  // The moved-from tree must be empty and without a Root, yet still usable as the target of the
  // assignment that follows.
  EXPECT_EQ(copy.Count(), 0);
  EXPECT_EQ(copy.Root(), nullptr);
  copy = original;
  EXPECT_EQ(Shape(copy), shape);
}

TEST(PathTreeDepth, AVeryDeepKeyIsStoredFoundCopiedAndFreed) {
  // Deep enough that freeing or copying by recursion would overflow the stack.
  std::string key = "a";
  // Builds a key of 200000 one-letter components, giving a tree with one node on each of as many
  // levels.
  for (int i = 1; i < 200000; ++i) key += "/a";
  Rights tree;
  ASSERT_EQ(tree.Insert(key, 1), 0);
  EXPECT_NE(tree.FindNode(key), nullptr);
  std::string found;
  ASSERT_NE(tree.GetByIndex(0, found), nullptr);
  EXPECT_EQ(found, key);
  Rights copy(tree);
  // Extends the copied chain by one level. The new entry follows the one at the end of the old
  // key, hence position 1, and is removed first, so pruning starts from the deepest node.
  EXPECT_EQ(copy.Insert(key + "/b", 2), 1);
  ASSERT_TRUE(copy.RemoveByIndex(1));
  ASSERT_TRUE(copy.RemoveByIndex(0));
  EXPECT_EQ(Shape(copy), "[0-0,0-0]");
  // Clear drops Root as well, unlike removing the last entry, which leaves an empty one as the
  // copy just showed.
  tree.Clear();
  EXPECT_EQ(tree.Root(), nullptr);
  EXPECT_EQ(tree.Count(), 0);
}

}  // namespace
