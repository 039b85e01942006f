/*
 * Checks the user record of the model: its defaults, the lowered login key, the text rules,
 * membership in groups and the stored password. The membership cases share a fixture whose list
 * owns the groups, while a user holds only pointers into it, so the list has to outlive the users.
 * Membership texts go in through UserAddGroups and UserRemoveGroups and are read back through
 * UserGroupsString. The password cases store with SetPassword, then look at both the stored field
 * and the answer of CheckPassword.
 */
#include "model/user_node.h"

#include <gtest/gtest.h>

#include <list>
#include <string>

#include "platform/password_hash.h"

namespace {

using model::GroupNode;
using model::UserNode;

// SHA-512-crypt of "hunter2".
const std::string kHunter2Hash =
    "$6$8x3cvkMW4k/HbIQc$uo.Kz/mKTLyB4GzXk7t8NX9kh6rBL6oiLGNcUYmK0AyIaF7rjs4P2rRz7dvFJ34mYVxJEAXHlz"
    "lzjTDOdG/Ym0";

TEST(UserNode, NewUserHasTheDefaults) {
  UserNode user("Guest.A");
  EXPECT_EQ(user.Login, "Guest.A");
  EXPECT_EQ(user.LoginKey, "guest.a");
  EXPECT_EQ(user.Password, "");
  EXPECT_EQ(user.StartPath, "C:/");
  EXPECT_EQ(user.MaxUsers, 1);
  EXPECT_EQ(user.MaxUsersPerIP, 1);
  EXPECT_EQ(user.MaxDownSpeed, 20);
  EXPECT_EQ(user.MaxUpSpeed, 20);
  EXPECT_EQ(user.IdleTimeOut, 1);
  EXPECT_EQ(user.SessionTimeOut, 10);
  EXPECT_FALSE(user.Disabled);
  EXPECT_FALSE(user.LoginCaseSensitive);
  EXPECT_TRUE(user.HideHidden);
  EXPECT_TRUE(user.LockInStartPath);
  EXPECT_TRUE(user.IPAccess.empty());
  EXPECT_EQ(user.DirAccess.Count(), 0);
  EXPECT_TRUE(user.Groups.empty());
  EXPECT_EQ(user.RefCount, 0);
  EXPECT_TRUE(user.Present);
}

// Lowering works on bytes, not on characters. In UTF-8 a capital A with diaeresis is C3 84, and
// both bytes come through unchanged.
TEST(UserNode, KeysLowerOnlyAsciiCapitals) {
  const struct {
    std::string Text;
    std::string Key;
  } cases[] = {
      {"Guest.A", "guest.a"},
      {"@AZ[`az{", "@az[`az{"},  // the neighbours of A-Z stay
      {"\xC3\x84\xC5\xBBk", "\xC3\x84\xC5\xBBk"},  // bytes above 127 stay
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(model::LoweredKey(c.Text), c.Key) << c.Text;
  // The literal is split after \x84 because a hex escape takes in every hex digit that follows,
  // and the B and c would be read as part of it.
  EXPECT_EQ(UserNode("\xC3\x84" "Bc").LoginKey, "\xC3\x84" "bc");
}

TEST(UserNode, TextsKeptInTheModel) {
  // The bar separates the names in a membership text, so a group name may not contain it while a
  // login may. The case with a NUL gives its length, since the bare literal would end after "a"
  // and pass as valid.
  const struct {
    std::string Text;
    bool Login;
    bool GroupName;
  } cases[] = {
      {"bob", true, true},
      {"a b~\x7f\xC3\x84", true, true},  // a blank, DEL and bytes above 127 are no control bytes
      {"a|b", true, false},
      {"a\tb", false, false},
      {"ab\r\n", false, false},
      {std::string("a\0b", 3), false, false},
      {"\x1f", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(model::IsValidLoginText(c.Text), c.Login) << c.Text;
    EXPECT_EQ(model::IsValidGroupNameText(c.Text), c.GroupName) << c.Text;
  }
}

// Keeps the groups in a std::list because users point at the nodes, and a list node stays in place
// when others are appended. In a vector a later emplace_back could leave staff_ dangling.
class Memberships : public ::testing::Test {
 protected:
  Memberships() {
    // A deleted group of the same name stands in front of the listed "web".
    groups_.emplace_back("WEB").Present = false;
    staff_ = &groups_.emplace_back("Staff");
    web_ = &groups_.emplace_back("web");
  }

  std::list<GroupNode> groups_;
  GroupNode* staff_ = nullptr;
  GroupNode* web_ = nullptr;
};

// In the first case "WEB" finds "web" in any case, "staff" adds "Staff", the second "web" is
// already a member, and the empty and unknown names are skipped. The result follows the order of
// first mention, in the spelling of the groups.
TEST_F(Memberships, AddedFromText) {
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"WEB|staff|web||nosuch", "web|Staff|"},
      {"", ""},
      {"|", ""},
      {"staff", "Staff|"},
      {"||Staff|||", "Staff|"},
      {"nosuch|", ""},
  };
  for (const auto& c : cases) {
    UserNode user("u");
    model::UserAddGroups(user, groups_, c.Text);
    EXPECT_EQ(model::UserGroupsString(user), c.Expected) << c.Text;
  }
}

TEST_F(Memberships, AddTakesTheListedGroupAndKeepsExistingOnes) {
  UserNode user("u");
  model::UserAddGroups(user, groups_, "web");
  // Adding is cumulative: web is already there, so only Staff is appended, behind it, although
  // this text names STAFF first.
  model::UserAddGroups(user, groups_, "STAFF|Web");
  ASSERT_EQ(user.Groups.size(), 2u);
  EXPECT_EQ(user.Groups[0], web_);  // not the deleted "WEB" in front of it
  EXPECT_EQ(user.Groups[1], staff_);
}

TEST_F(Memberships, Removed) {
  const struct {
    const char* Text;
    const char* Expected;
  } cases[] = {
      {"*", ""},
      {"STAFF|", "web|"},
      {"web|staff", ""},
      {"nosuch||", "Staff|web|"},
      {"", "Staff|web|"},
      {"*|", "Staff|web|"},  // only the lone "*" means every membership
  };
  for (const auto& c : cases) {
    UserNode user("u");
    model::UserAddGroups(user, groups_, "Staff|web");
    model::UserRemoveGroups(user, c.Text);
    EXPECT_EQ(model::UserGroupsString(user), c.Expected) << c.Text;
  }
}

// The text is built from the groups at each call and is not kept in the user, so a rename shows at
// once.
TEST_F(Memberships, TextFollowsARenamedGroup) {
  UserNode user("u");
  model::UserAddGroups(user, groups_, "web|staff");
  staff_->Name = "Crew";
  EXPECT_EQ(model::UserGroupsString(user), "web|Crew|");
}

TEST_F(Memberships, CopyIsIndependentButSharesTheGroups) {
  UserNode source("Bob");
  model::UserAddGroups(source, groups_, "staff");
  std::string mask;
  bool allow = false;
  ASSERT_TRUE(source.AddIPAccess("1|10.0.0.*", mask, allow));
  ASSERT_GE(source.DirAccess.Insert("c:/pub", model::RightRead), 0);
  // Both values differ from those of a new user, so the copy cannot pass with mere defaults.
  source.RefCount = 2;
  source.Present = false;

  UserNode copy(source);
  EXPECT_EQ(copy.Login, "Bob");
  EXPECT_EQ(copy.RefCount, 2);
  EXPECT_FALSE(copy.Present);
  ASSERT_EQ(copy.Groups.size(), 1u);
  EXPECT_EQ(copy.Groups[0], staff_);

  // Emptying the copy must leave one entry in each list of the source, which fails if the two
  // share their storage.
  ASSERT_TRUE(copy.DeleteDirAccess(1));
  ASSERT_TRUE(copy.DeleteIPAccess(1));
  model::UserRemoveGroups(copy, "*");
  EXPECT_EQ(source.DirAccess.Count(), 1);
  EXPECT_EQ(source.IPAccessCount(), 1u);
  EXPECT_EQ(source.Groups.size(), 1u);
}

TEST(UserPassword, SetKeepsOnlyHashesOrNothing) {
  enum Outcome { Hashed, KeptAsGiven, Empty, Refused };
  const struct {
    std::string Text;
    Outcome Expected;
  } cases[] = {
      {"hunter2", Hashed},
      {"$6$notahash", Hashed},  // clear text from an older data file that looks like one
      {kHunter2Hash, KeptAsGiven},
      {"", Empty},
      {"line\nbreak", Refused},
      {"tab\there", Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    UserNode user("u");
    // An earlier password is set first to show that a refused text leaves the old hash in place.
    ASSERT_TRUE(user.SetPassword("before"));
    const std::string before = user.Password;
    EXPECT_EQ(user.SetPassword(c.Text), c.Expected != Refused);
    switch (c.Expected) {
      // A "$6$" prefix alone does not make a hash: kept as given, "$6$notahash" could not be
      // verified as a password any more.
      case Hashed:
        EXPECT_TRUE(platform::IsPasswordHash(user.Password)) << user.Password;
        EXPECT_TRUE(user.CheckPassword(c.Text));
        break;
      case KeptAsGiven:
        EXPECT_EQ(user.Password, c.Text);
        break;
      case Empty:
        EXPECT_EQ(user.Password, "");
        break;
      case Refused:
        EXPECT_EQ(user.Password, before);
        break;
    }
  }
}

TEST(UserPassword, CheckComparesWithTheHash) {
  UserNode user("u");
  // A ready hash is stored, so the check is measured against a fixed value and not against one
  // just made by the same code.
  ASSERT_TRUE(user.SetPassword(kHunter2Hash));
  EXPECT_TRUE(user.CheckPassword("hunter2"));
  EXPECT_FALSE(user.CheckPassword("Hunter2"));
  EXPECT_FALSE(user.CheckPassword(""));
  EXPECT_FALSE(user.CheckPassword(kHunter2Hash));  // the hash is no password
}

TEST(UserPassword, SettingTheStoredHashAgainChangesNothing) {
  UserNode user("u");
  ASSERT_TRUE(user.SetPassword("hunter2"));
  const std::string stored = user.Password;
  // A stored value can be written back unchanged. Hashing it a second time would make the hash
  // text itself the password.
  ASSERT_TRUE(user.SetPassword(stored));
  EXPECT_EQ(user.Password, stored);
  EXPECT_TRUE(user.CheckPassword("hunter2"));
}

TEST(UserPassword, NoPasswordMatchesOnlyTheEmptyText) {
  UserNode user("u");
  EXPECT_TRUE(user.CheckPassword(""));
  EXPECT_FALSE(user.CheckPassword("anything"));
}

}  // namespace
