/*
 * Tests IP masks from the text entry to the decision for a user. An entry is a flag, a bar and
 * four octet patterns; validation and parsing come first, then the match of one octet, then the
 * verdict of a list, where the last matching entry decides. At the end the verdicts of a user and
 * the groups are combined. Numbers that would wrap into range get cases of their own at several of
 * these levels.
 */
#include "model/ip_access.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace {

using model::IPAccessNode;

using List = std::vector<IPAccessNode>;

// An octet may be a number, a rising range, a star alone or with digits on one side, or digits
// mixed with question marks. "7x" is accepted because only the leading number counts.
TEST(IsValidIPPatternEntry, AcceptsEveryOctetForm) {
  const std::string valid[] = {
      "1|*.*.*.*",       "0|10.0.0.1",         "1|0.0.0.0",       "1|10-20.*.*.*",
      "1|0-255.1.2.3",   "1|*5.1?.??5.1*",     "1|*0.0*.???.7",   "1|7x.1.1.1",
      "1|255.255.255.255", "1|*99.99*.9??.0-1", "1|1.1.1.1",
  };
  for (const std::string& entry : valid) {
    EXPECT_TRUE(model::IsValidIPPatternEntry(entry)) << entry;
  }
}

// A range must rise, so 10-10 fails like 20-10. A star takes at most two digits beside it and not
// on both sides, so *100 and 1*2 fail. 00 fails because a zero has to be written as a single 0.
TEST(IsValidIPPatternEntry, RefusesMalformedEntries) {
  const std::string invalid[] = {
      "1|1.2.3",         "1|1.2.3.4.5",     "1|1.2.3.4.",      "1|1..2.3",
      "2|1.2.3.4",       "1-1.2.3.4",       "1|256.1.1.1",     "1|00.1.1.1",
      "1|10-10.1.1.1",   "1|20-10.1.1.1",   "1|*100.1.1.1",    "1|1*2.1.1.1",
      "1|*1*.1.1.1",     "1|*?.1.1.1",      "1|1???.1.1.1",    "1|1?a.1.1.1",
      "",                "1|1.1.1.",        "1|.1.1.1.1",      "1|-1.1.1.1",
      "1|100*.1.1.1",    "1|1-256.1.1.1",
  };
  for (const std::string& entry : invalid) {
    EXPECT_FALSE(model::IsValidIPPatternEntry(entry)) << entry;
  }
}

TEST(IsValidIPPatternEntry, RefusesNumbersThatOnlyWrapIntoRange) {
  const std::string invalid[] = {
      "1|4294967297.1.1.1",     // 1 after 32-bit wrap
      "1|1-4294967306.1.1.1",   // 1-10
      "1|*4294967301.1.1.1",    // *5
      "1|4294967301*.1.1.1",    // 5*
      "1|18446744073709551617.1.1.1",  // 1 after 64-bit wrap
  };
  for (const std::string& entry : invalid) {
    EXPECT_FALSE(model::IsValidIPPatternEntry(entry)) << entry;
  }
}

TEST(IsValidIPPatternEntry, RefusesControlBytes) {
  // Each would pass by its leading value alone.
  const std::string invalid[] = {
      "1|1.2.3.4\n", "1|\t1.2.3.4", "1|1.2.3.4\r", std::string("1|1.2.3.4\0", 10),
      "1|1.2\x1f.3.4",
  };
  for (const std::string& entry : invalid) {
    EXPECT_FALSE(model::IsValidIPPatternEntry(entry)) << entry;
  }
  // A blank is not a control byte, and the leading value 4 decides.
  EXPECT_TRUE(model::IsValidIPPatternEntry("1|1.2.3.4 "));
}

TEST(ParseIPAccessEntry, FormsTheNodeFromAValidEntryOnly) {
  IPAccessNode node;
  ASSERT_TRUE(model::ParseIPAccessEntry("0|10.0.0.1", node));
  EXPECT_EQ(node.Mask, "10.0.0.1");
  EXPECT_FALSE(node.Allow);
  ASSERT_TRUE(model::ParseIPAccessEntry("1|192.168.*.1-100", node));
  EXPECT_EQ(node.Mask, "192.168.*.1-100");
  EXPECT_TRUE(node.Allow);
  // A refused entry must leave the node untouched, so the mask and the flag of the previous call
  // are still there.
  EXPECT_FALSE(model::ParseIPAccessEntry("0|1.2.3", node));
  EXPECT_EQ(node.Mask, "192.168.*.1-100");
  EXPECT_TRUE(node.Allow);
  EXPECT_EQ(model::IPAccessEntryText(node), "1|192.168.*.1-100");
  EXPECT_EQ(model::IPAccessEntryText({"7x.1.1.1", false}), "0|7x.1.1.1");
}

// "01" is accepted since its value is 1, but "00" is not: a zero value must be written as "0". An
// empty address is left to the caller through allowEmpty.
TEST(IsValidIPAddress, AcceptsFourNumbersUpTo255) {
  const struct {
    std::string text;
    bool allowEmpty;
    bool valid;
  } cases[] = {
      {"", true, true},
      {"", false, false},
      {"1.2.3.4", false, true},
      {"01.2.3.4", false, true},
      {"255.255.255.255", false, true},
      {"0.0.0.0", true, true},
      {"1.2.3.4.", false, false},
      {"1.2.3", false, false},
      {"1234.1.1.1", false, false},
      {"1.2.3.256", false, false},
      {"1.2.3.00", false, false},
      {"1..2.3.4", false, false},
      {"1.2.3.4.5", false, false},
      {"100.100.100.1000", false, false},  // 16 characters
      {"1.2.3.", false, false},            // 6 characters
      {"1.2.3.4\n", false, false},
      {"1.2.3.\t4", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model::IsValidIPAddress(c.text, c.allowEmpty), c.valid)
        << '"' << c.text << "\" allowEmpty " << c.allowEmpty;
  }
}

struct OctetCase {
  std::string pattern;
  std::vector<std::string> matching;
  std::vector<std::string> other;
};

// Stars and question marks compare digits as text: "*05" matches 105 and 205 but not 5 or 15,
// though 05 and 5 have the same value. "0*" matches 0 alone, since no other octet starts with 0.
// "7x" stands for 7 here as well.
TEST(MatchIPOctet, MatchesEachForm) {
  const OctetCase cases[] = {
      {"*5", {"5", "15", "255"}, {"50", "6", "51"}},
      {"1*", {"1", "10", "199"}, {"21", "2"}},
      {"?", {"0", "5", "9"}, {"10", "100"}},
      {"1?", {"10", "15", "19"}, {"1", "20", "100"}},
      {"??5", {"105", "115", "255"}, {"5", "15", "256"}},
      {"10-20", {"10", "15", "20"}, {"9", "21", "100"}},
      {"*", {"0", "1", "255"}, {"256", "00", "", "x", "-1"}},
      {"192", {"192"}, {"19", "193"}},
      {"0", {"0"}, {"1"}},
      {"7x", {"7"}, {"70"}},
      {"*0", {"0", "10", "250"}, {"1", "9"}},
      {"0*", {"0"}, {"1", "10"}},
      {"*05", {"105", "205"}, {"5", "15"}},
      {"1?*", {"10", "19", "190"}, {"1", "20"}},
      {"*5?", {"50", "159", "251"}, {"5", "15", "60"}},
  };
  for (const OctetCase& c : cases) {
    for (const std::string& octet : c.matching) {
      EXPECT_TRUE(model::MatchIPOctet(c.pattern, octet)) << c.pattern << " vs " << octet;
    }
    for (const std::string& octet : c.other) {
      EXPECT_FALSE(model::MatchIPOctet(c.pattern, octet)) << c.pattern << " vs " << octet;
    }
  }
}

// The octet is checked before the pattern, so "256" does not match even the equal pattern "256".
// 4294967296 and 4294967297 would wrap to 0 and 1 in 32 bits and then match "*" or "0-255".
TEST(MatchIPOctet, OctetOutOfRangeMatchesNothing) {
  const std::string patterns[] = {"*", "0-255", "256", "0", "??", "4*", "*6"};
  for (const std::string& pattern : patterns) {
    for (const std::string octet : {"256", "00", "4294967296", "4294967297"}) {
      EXPECT_FALSE(model::MatchIPOctet(pattern, octet)) << pattern << " vs " << octet;
    }
  }
}

TEST(CheckIPAccess, LastMatchingEntryDecides) {
  const List allThenTen = {{"*.*.*.*", true}, {"10.*.*.*", false}};
  const List tenThenAll = {{"10.*.*.*", false}, {"*.*.*.*", true}};
  EXPECT_EQ(model::CheckIPAccess(allThenTen, "10.1.2.3"), -1);
  EXPECT_EQ(model::CheckIPAccess(allThenTen, "11.1.2.3"), 1);
  EXPECT_EQ(model::CheckIPAccess(tenThenAll, "10.1.2.3"), 1);
  EXPECT_EQ(model::CheckIPAccess(tenThenAll, "11.1.2.3"), 1);
}

// The verdict is 1, -1 or 0, and 0 counts as not allowed, so an empty list admits nobody, not even
// the local address.
TEST(CheckIPAccess, NothingMatchingGivesZero) {
  const List empty;
  const List onlyLocal = {{"127.0.0.1", true}, {"10.0.0.1", false}};
  for (const std::string address : {"1.2.3.4", "127.0.0.1", "0.0.0.0"}) {
    EXPECT_EQ(model::CheckIPAccess(empty, address), 0) << address;
    EXPECT_FALSE(model::IsIPAllowed(empty, address)) << address;
  }
  EXPECT_EQ(model::CheckIPAccess(onlyLocal, "127.0.0.2"), 0);
  EXPECT_EQ(model::CheckIPAccess(onlyLocal, "10.0.0.1"), -1);
  EXPECT_TRUE(model::IsIPAllowed(onlyLocal, "127.0.0.1"));
  EXPECT_FALSE(model::IsIPAllowed(onlyLocal, "10.0.0.1"));
}

// The range includes both ends: 1 and 100 match, 101 does not. An address with three octets
// matches nothing.
TEST(CheckIPAccess, EveryOctetMustMatch) {
  const List list = {{"192.168.*.1-100", true}};
  const struct {
    std::string address;
    int result;
  } cases[] = {
      {"192.168.0.1", 1},  {"192.168.7.100", 1}, {"192.168.7.101", 0},
      {"192.169.7.50", 0}, {"193.168.7.50", 0},  {"192.168.7", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model::CheckIPAccess(list, c.address), c.result) << c.address;
  }
}

// A user's own match, either way, settles the matter before the groups are looked at. Otherwise
// one admitting group is enough and a refusing one does not outweigh it, whatever their order;
// with directory rights the later holder wins instead.
TEST(UserIpAllowed, OwnVerdictFirstThenAnyAdmittingGroup) {
  const List none;
  const List admitsTen = {{"10.*.*.*", true}};
  const List refusesTen = {{"10.*.*.*", false}};
  const List admitsElse = {{"11.*.*.*", true}};
  using Groups = std::vector<std::span<const IPAccessNode>>;
  const struct {
    const char* what;
    // The cases refer to the lists above and the spans view them without copying, so those lists
    // must outlive the table.
    const List& user;
    Groups groups;
    bool allowed;
  } cases[] = {
      {"no entries, no groups", none, {}, false},
      {"own admit", admitsTen, {}, true},
      {"own refuse beats admitting group", refusesTen, {admitsTen}, false},
      {"own admit beats refusing group", admitsTen, {refusesTen}, true},
      {"no own match, one group admits", none, {refusesTen, admitsTen}, true},
      {"no own match, admitting group first", none, {admitsTen, refusesTen}, true},
      {"no own match, group refuses", none, {refusesTen}, false},
      {"no own match, no group matches", admitsElse, {admitsElse, none}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model::UserIpAllowed(c.user, c.groups, "10.1.2.3"), c.allowed) << c.what;
  }
}

}  // namespace
