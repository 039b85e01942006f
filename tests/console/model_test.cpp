/*
 * Checks the console's data records and its text parsers against fixed tables of input and
 * expected result. The first test builds records with no input and reads back their starting
 * values. The others feed strings to the token splitter, the IP mask check and the wire readers,
 * where a refused value comes back as an empty optional. The tests share no state, so they can run
 * in any order.
 */
#include "model/config_records.h"
#include "model/wire_values.h"

#include <gtest/gtest.h>

TEST(ConsoleModel, NewRecordsHoldTheDaemonsDefaults) {
  const Server server;
  EXPECT_TRUE(server.AutoStart);
  EXPECT_EQ(server.Port, 21);
  EXPECT_EQ(server.HighPasvPort, 65535);
  EXPECT_EQ(server.LowPasvPort, 1);
  EXPECT_FALSE(server.AllowPasv || server.AllowAnonymous || server.ProtectPasswords || server.StopAfterLogoff ||
               server.StopAfterTransfers || server.Log.EnableLogging);
  EXPECT_EQ(server.MaxUsers + server.MaxUpSpeed + server.MaxDownSpeed + server.SessionTimeOut, 0);
  EXPECT_EQ(server.DataLocation, 0);
  EXPECT_EQ(server.Log.LogInfo, 0);
  EXPECT_EQ(server.Log.LogRotation, 0);
  EXPECT_TRUE(server.ServerName.isEmpty() && server.IP.isEmpty() && server.PasvIP.isEmpty() &&
              server.Version.isEmpty() && server.ListingMask.isEmpty() && server.SystReply.isEmpty() &&
              server.Log.LogFile.isEmpty());
  EXPECT_TRUE(server.IPAccess.empty() && server.Links.empty() && server.VirtPaths.empty());

  // Passing false builds the node together with its Shadow, while true builds one whose Shadow is
  // null, as the GroupNode(true) check below shows. That flag is what ends the nesting after one
  // level.
  const UserNode user(false);
  EXPECT_TRUE(user.HideHidden);
  EXPECT_TRUE(user.LockInStartPath);
  EXPECT_FALSE(user.Disabled || user.LoginCaseSensitive || user.Modified || user.IPAccessModified);
  EXPECT_EQ(user.MaxUsers + user.MaxUsersPerIP + user.MaxDownSpeed + user.MaxUpSpeed + user.IdleTimeOut +
                user.SessionTimeOut + user.Index,
            0);
  // ASSERT rather than EXPECT, because the next lines dereference Shadow and a null must end the
  // test here.
  ASSERT_NE(user.Shadow, nullptr);
  EXPECT_EQ(user.Shadow->Shadow, nullptr);  // a shadow has none of its own
  EXPECT_TRUE(user.Shadow->HideHidden && user.Shadow->LockInStartPath);

  const GroupNode group(false);
  ASSERT_NE(group.Shadow, nullptr);
  EXPECT_EQ(group.Shadow->Shadow, nullptr);
  EXPECT_EQ(GroupNode(true).Shadow, nullptr);

  const DirAccessNode rule;
  EXPECT_EQ(rule.Rights, 0);
  EXPECT_FALSE(rule.IsNew || rule.IsDeleted || rule.IsModified);
  const LinkNode link;
  EXPECT_FALSE(link.Active || link.IsNew || link.IsDeleted || link.IsModified);
}

TEST(ConsoleModel, SplitTokenWalksTheText) {
  struct Case {
    QString Text;
    int Start;
    bool KeepEmpty;
    QString Token;
    int Next;
  };
  // Positions count from 1, and Next is one past the separator that ended the token, with the end
  // of the text counting as a separator. In "a||b" from 3, the empty token is skipped, b sits at
  // 4, the text ends at 5, so Next is 6. With KeepEmpty the empty token itself is returned and
  // Next is 4. A start beyond the text gives an empty token and start plus one.
  const Case cases[] = {
      {"a||b", 1, false, "a", 3},  {"a||b", 3, false, "b", 6},  {"a||b", 3, true, "", 4},
      {"a||b", 9, false, "", 10},  {"", 1, false, "", 2},        {"|x", 1, false, "x", 4},
      {"1|Docs|c:/d|D:/", 3, false, "Docs", 8},
  };
  for (const Case& c : cases) {
    // The preset text proves that the token is overwritten even when the result is empty.
    QString token = "stale";
    EXPECT_EQ(SplitToken(c.Text, c.Start, token, '|', c.KeepEmpty), c.Next) << c.Text.toStdString() << " " << c.Start;
    EXPECT_EQ(token, c.Token) << c.Text.toStdString() << " " << c.Start;
  }
}

TEST(ConsoleModel, IsValidIPMaskTakesFourPartsOfTheKnownForms) {
  for (const char* mask : {"192.168.1.*", "10.0-255.*5.1?", "1*.2.3.4", "0-10.0.0.0", "12abc.1.1.1",
                           "255.255.255.255", "???.1.1.1", "*.*.*.*", "*99.1.1.1", "0.0.0.0"}) {
    EXPECT_TRUE(IsValidIPMask(mask)) << mask;
  }
  // A range must rise strictly, so 10-5 and 5-5 fail where 0-10 passes, and its upper end stops at
  // 255. A trailing dot fails even after four good parts.
  for (const char* mask : {"1.2.3.4.", "1.2.3", "1.2.3.4.5", "1..2.3", "10-5.1.1.1", "5-5.1.1.1", "256.1.1.1",
                           "00.1.1.1", "1**.1.1.1", "*5*.1.1.1", "5*5.1.1.1", "*100.1.1.1", "1???.1.1.1",
                           "1?a.1.1.1", "", "a.b.c.d", "-1.1.1.1", "0-256.1.1.1", "x-5.1.1.1"}) {
    EXPECT_FALSE(IsValidIPMask(mask)) << mask;
  }
}

TEST(WireValues, NumbersAreWholeDecimalsWithinTheirField) {
  struct Case {
    const char* Text;
    int64_t Min, Max;
    std::optional<int64_t> Value;
  };
  // Both limits are inclusive. A leading plus is accepted but blanks are not, and digits too large
  // for int64_t give nullopt instead of wrapping.
  const Case cases[] = {
      {"0", 0, 65535, 0},
      {"21", 0, 65535, 21},
      {"65535", 0, 65535, 65535},
      {"65536", 0, 65535, std::nullopt},
      {"-1", 0, 65535, std::nullopt},
      {"-5", -128, 127, -5},
      {"+7", -128, 127, 7},
      {"5x", 0, 100, std::nullopt},
      {"x", 0, 100, std::nullopt},
      {"", 0, 100, std::nullopt},
      {"-", -100, 100, std::nullopt},
      {" 5", 0, 100, std::nullopt},
      {"5 ", 0, 100, std::nullopt},
      {"2147483647", INT32_MIN, INT32_MAX, 2147483647},
      {"2147483648", INT32_MIN, INT32_MAX, std::nullopt},
      {"-9223372036854775808", INT64_MIN, INT64_MAX, INT64_MIN},
      {"9223372036854775808", INT64_MIN, INT64_MAX, std::nullopt},
      {"99999999999999999999", INT64_MIN, INT64_MAX, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadWireNumber(c.Text, c.Min, c.Max), c.Value) << c.Text;

  // 70000 cut to 16 bits would be 4464, so the range has to be checked before the store.
  uint16_t port = 21;
  EXPECT_FALSE(ReadWireNumberInto(QString("70000"), port));
  EXPECT_EQ(port, 21);  // a value that does not fit leaves the field alone
  EXPECT_TRUE(ReadWireNumberInto(QString("2121"), port));
  EXPECT_EQ(port, 2121);
}

TEST(WireValues, SwitchesAreOneOrZero) {
  EXPECT_EQ(ReadWireSwitch("1"), true);
  EXPECT_EQ(ReadWireSwitch("0"), false);
  // "01" and "-0" equal 1 and 0 as numbers yet are refused, so the exact text counts, not its
  // value.
  for (const char* text : {"", "2", "true", "01", "1 ", "-0"}) EXPECT_EQ(ReadWireSwitch(text), std::nullopt) << text;
  EXPECT_EQ(SwitchText(true), "1");
  EXPECT_EQ(SwitchText(false), "0");
}
