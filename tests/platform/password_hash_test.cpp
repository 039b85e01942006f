/*
 * Checks password hashing and verification through four calls: IsPasswordHash,
 * HasPasswordHashForm, VerifyPassword and HashPassword. A table of fixed hashes is verified
 * against the passwords they belong to and against near misses, and its first row also supplies
 * the text that several rejection cases damage. Those cases keep two questions apart: whether a
 * text has the form of a hash, and whether it is accepted as one. The remaining tests make fresh
 * hashes, whose text differs from run to run, so they check prefixes, inequality and verification
 * instead of fixed text.
 */
#include "platform/password_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct KnownHash {
  const char* Password;
  const char* Hash;
};

// Made once with the library's own salts, one per method that is kept as a hash.
const KnownHash kKnownHashes[] = {
    {"Tr0ub4dor&3", "$y$j9T$Q9BMLT9nHAS5wdcbIvfyp/$C.pnV3gPeAofU.bXvczA1hT2WuuySJ4CXJM32HoZuh5"},
    {"correct horse",
     "$gy$j9T$KoioqUajXFP2IMV2XkCgR1$xpx9uhxPgTYv5.72yvTkO5OBNJVXmVD2HLAujPZ5mc2"},
    {"p", "$7$CU..../....cCen8Zf8yp0mqHVDDFbtd.$.CI.9m/nXcuuR/OfF5nIfZb6.rPUk5T35X2iUkUbT67"},
    {"zażółć", "$2b$05$SaBPdx/L9xA9v6KZ4qCPq.9rhQV3PWLTx6RQO212PKmiKuSW6DumO"},
    {"hunter2",
     "$6$8x3cvkMW4k/HbIQc$uo.Kz/mKTLyB4GzXk7t8NX9kh6rBL6oiLGNcUYmK0AyIaF7rjs4P2rRz7dvFJ34mYVxJEAXHl"
     "zlzjTDOdG/Ym0"},
    {"s p a c e", "$5$uEotncOPaDogxeHk$yw73rV3ziEv2NpVk.GtJLvyqRaTajX5VjaKToU9wdE6"},
    {"pw", "$5$rounds=5000$abcdefgh$ijtOJ//yvc/9bq1g0llFn9dB688BwBDRD90DlKKSKE1"},
};

TEST(PasswordHash, KnownHashesAreHashesAndVerifyOnlyTheirPassword) {
  for (const KnownHash& known : kKnownHashes) {
    SCOPED_TRACE(known.Hash);
    std::string password = known.Password;
    EXPECT_TRUE(platform::IsPasswordHash(known.Hash));
    EXPECT_TRUE(platform::HasPasswordHashForm(known.Hash));
    EXPECT_TRUE(platform::VerifyPassword(password, known.Hash));
    EXPECT_FALSE(platform::VerifyPassword(password + "x", known.Hash));
    // For "p" the shortened password is empty; for "zażółć" in UTF-8 it ends in half a character,
    // so the comparison must work on bytes.
    EXPECT_FALSE(platform::VerifyPassword(password.substr(0, password.size() - 1), known.Hash));
    EXPECT_FALSE(platform::VerifyPassword("", known.Hash));
  }
}

TEST(PasswordHash, TextsThatAreNotWholeStrongHashes) {
  const std::string y = kKnownHashes[0].Hash;
  // Of a hash's form but refused by crypt: kept from storage, and they verify nothing.
  const struct {
    std::string Text;
    const char* Why;
    // Stays false unless a row sets it, as the last two do: they pass the form check and fail the
    // other two.
    bool HasForm = false;
  } cases[] = {
      {"", "empty"},
      {"secret", "clear text"},
      {"$y$", "method only"},
      {"$y$j9T$Q9BMLT9nHAS5wdcbIvfyp/$", "setting without checksum"},
      {y.substr(0, y.size() - 1), "checksum one character short"},
      {y + "A", "checksum one character long"},
      {y.substr(0, y.size() - 1) + "!", "character outside the crypt alphabet"},
      {y + "\n", "line break after the hash"},
      {y.substr(0, 10) + std::string(1, '\0') + y.substr(11), "NUL inside"},
      {"$1$ojaaqQlr$pcmQPXRKX/28JxeUgz4Y8/", "MD5: too weak to keep"},
      {"abzlUXK5ed5rs", "DES: too weak to keep"},
      {"$5$rounds=10$abcdefgh$ijtOJ//yvc/9bq1g0llFn9dB688BwBDRD90DlKKSKE1",
       "rounds crypt refuses", true},
      // crypt cuts the salt at 16 characters, so it could never give this text back.
      {"$6$abcdefghijklmnopqrst$GRSTFj3H0pZ9BY1uhdqITG.qORbXkTk40qgaa1roNICfs/axSgdNnbKEYghuyLnrm"
       "nFXvSE09GdxJbCDOnxdc1",
       "salt longer than crypt keeps", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    EXPECT_FALSE(platform::IsPasswordHash(c.Text));
    EXPECT_EQ(platform::HasPasswordHashForm(c.Text), c.HasForm);
    // "pw" belongs to the known rounds=5000 hash, whose checksum the rounds=10 row repeats; the
    // right password does not help there.
    EXPECT_FALSE(platform::VerifyPassword("pw", c.Text));
  }
}

TEST(PasswordHash, NewHashIsSaltedAndVerifies) {
  std::string first;
  std::string second;
  ASSERT_TRUE(platform::HashPassword("hunter2", first));
  ASSERT_TRUE(platform::HashPassword("hunter2", second));
  EXPECT_TRUE(first.starts_with("$y$") || first.starts_with("$6$")) << first;
  EXPECT_NE(first, second);  // a new salt every time
  for (const std::string& hash : {first, second}) {
    EXPECT_TRUE(platform::IsPasswordHash(hash));
    EXPECT_TRUE(platform::VerifyPassword("hunter2", hash));
    EXPECT_FALSE(platform::VerifyPassword("Hunter2", hash));
  }
}

TEST(PasswordHash, PasswordWithNulIsNeitherHashedNorCut) {
  std::string hash = "untouched";
  // The explicit length keeps the bytes after the NUL; built from the literal alone, the string
  // would end at "ab".
  EXPECT_FALSE(platform::HashPassword(std::string("ab\0cd", 5), hash));
  EXPECT_EQ(hash, "untouched");
  ASSERT_TRUE(platform::HashPassword("ab", hash));
  // A password cut at its NUL would become "ab" and match this hash.
  EXPECT_FALSE(platform::VerifyPassword(std::string("ab\0cd", 5), hash));
}

}  // namespace
