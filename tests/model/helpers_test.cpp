/*
 * Tests the small helpers for splitting text, printing numbers, finding control bytes and asking
 * the file system about paths. The splitter keeps no state: a caller passes the returned position
 * into the next call. The file tests share a fixture that builds a small directory tree and ask
 * for its parts in drive form with varying case, separators and trailing slashes.
 */
#include "model/helpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

namespace {

using model::SplitToken;

struct Token {
  std::string text;
  unsigned next;
};

struct SplitCase {
  std::string text;
  char delimiter;
  unsigned start;
  bool keepEmpty;
  std::vector<Token> tokens;  // successive calls, each continuing where the last stopped
};

// The returned position is one past the delimiter, or one past the length when the text ran out.
// In "a||b" the tokens end with 2, 3 and 5, where 5 is the length 4 plus 1. With keepEmpty false
// "a|" still gives a last empty token, because position 2 equals the length and there is nothing
// left to skip to.
TEST(SplitToken, GivesEachTokenAndTheNextPosition) {
  const SplitCase cases[] = {
      {"a||b", '|', 0, true, {{"a", 2}, {"", 3}, {"b", 5}}},
      {"a||b", '|', 0, false, {{"a", 2}, {"b", 5}}},
      {"|a", '|', 0, false, {{"a", 3}}},
      {"|a", '|', 0, true, {{"", 1}, {"a", 3}}},
      {"a|", '|', 0, true, {{"a", 2}, {"", 3}}},
      {"a|", '|', 0, false, {{"a", 2}, {"", 3}}},
      {"abc", '|', 3, true, {{"", 4}}},
      {"abc", '|', 7, false, {{"", 8}}},
      {"", '|', 0, true, {{"", 1}}},
      {"||", '|', 0, false, {{"", 3}}},
      {"1.2.3.4", '.', 0, true, {{"1", 2}, {"2", 4}, {"3", 6}, {"4", 8}}},
  };
  for (const SplitCase& c : cases) {
    unsigned position = c.start;
    for (const Token& expected : c.tokens) {
      std::string token = "stale";
      position = SplitToken(c.text, position, token, c.delimiter, c.keepEmpty);
      EXPECT_EQ(token, expected.text) << "text '" << c.text << "' keepEmpty " << c.keepEmpty;
      EXPECT_EQ(position, expected.next) << "text '" << c.text << "' keepEmpty " << c.keepEmpty;
    }
  }
}

TEST(SplitToken, ACallerLoopingWhileThePositionFitsSeesEveryTokenOnce) {
  std::vector<std::string> seen;
  std::string token;
  const std::string text = "grp1|grp2||grp3|";
  // The text has 16 characters and the positions run 5, 10, 16, 17. 16 still fits the condition,
  // so the closing bar yields one last empty token that callers have to expect.
  for (unsigned p = 0; p <= text.size();) {
    p = SplitToken(text, p, token, '|', false);
    seen.push_back(token);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"grp1", "grp2", "grp3", ""}));
}

TEST(IntToStr, PrintsTheShortestDecimalOfEveryType) {
  EXPECT_EQ(model::IntToStr(-5), "-5");
  EXPECT_EQ(model::IntToStr(0), "0");
  EXPECT_EQ(model::IntToStr(static_cast<uint16_t>(65535)), "65535");
  // An 8-bit value has to print as a number, although streams treat the type as a character.
  EXPECT_EQ(model::IntToStr(static_cast<uint8_t>(200)), "200");
  EXPECT_EQ(model::IntToStr(std::numeric_limits<int32_t>::min()), "-2147483648");
  EXPECT_EQ(model::IntToStr(std::numeric_limits<uint32_t>::max()), "4294967295");
  EXPECT_EQ(model::IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(model::IntToStr(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(model::IntToStr(-112L), "-112");
  EXPECT_EQ(model::BoolToStr(true), "1");
  EXPECT_EQ(model::BoolToStr(false), "0");
  EXPECT_EQ(model::BoolToInt(true), 1);
  EXPECT_EQ(model::BoolToInt(false), 0);
}

TEST(HasControlByte, FindsEveryByteBelowBlank) {
  EXPECT_FALSE(model::HasControlByte(""));
  // Where char is signed, \xe9 is negative, so comparing it with a blank without going through an
  // unsigned type would wrongly report it.
  EXPECT_FALSE(model::HasControlByte("a b~\x7f\xe9"));
  // The byte is joined on as a char so that the zero byte stays in the string; inside a C literal
  // it would end the text.
  for (char c : {'\0', '\t', '\r', '\n', '\x1f'}) {
    EXPECT_TRUE(model::HasControlByte(std::string("ab") + c + "cd")) << int(c);
  }
}

class FileHelpers : public ::testing::Test {
 protected:
  // sub.txt is a directory with a name like a file's, so an answer guessed from the extension
  // would be wrong.
  void SetUp() override {
    ASSERT_EQ(mkdir((dir.Path() + "/Dir").c_str(), 0755), 0);
    dir.WriteFile("Dir/README.TXT", "hello");
    ASSERT_EQ(mkdir((dir.Path() + "/Dir/sub.txt").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir.Path() + "/Empty").c_str(), 0755), 0);
    dir.WriteFile("plain.dat", "x");
  }
  std::string Drive(const std::string& relative) const { return dir.DrivePath() + relative; }

  testing_support::TempDir dir;
};

TEST_F(FileHelpers, DirectoryExistsCases) {
  struct Case {
    std::string path;
    bool exists;
  };
  // Letter case does not matter and a single trailing '/' is dropped, but "//" and a trailing
  // backslash are not.
  const Case cases[] = {
      {"c:", true},
      {"C:/", true},
      {"c:\\", false},  // three characters: goes to the entry search, which names no entry
      {"ab", false},
      {"q:", false},
      {"", false},
      {Drive("/Dir"), true},
      {Drive("/dir"), true},
      {Drive("/DIR/"), true},
      {Drive("/Dir//"), false},
      {Drive("/Dir\\"), false},
      {Drive("/Dir/README.TXT"), false},
      {Drive("/Dir/sub.txt"), true},
      {Drive("/missing"), false},
      {Drive("/Dir/../Empty"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(model::DirectoryExists(c.path), c.exists) << c.path;
}

TEST_F(FileHelpers, AFileHeldOpenIsStillNoDirectory) {
  platform::File held;
  // ShareNone keeps others from opening the file while held lives, so a check that tries to open
  // the path meets a sharing failure; that must not be taken for a directory.
  ASSERT_TRUE(held.Open(Drive("/plain.dat"), platform::AccessWrite, platform::ShareNone,
                        platform::Disposition::OpenExisting));
  EXPECT_FALSE(model::DirectoryExists(Drive("/plain.dat")));
}

TEST_F(FileHelpers, FileExistsCases) {
  struct Case {
    std::string path;
    bool exists;
  };
  const Case cases[] = {
      {Drive("/Dir/README.TXT"), true},
      {Drive("/dir/readme.txt"), true},
      {Drive("/Dir/README.TXT/"), true},  // one trailing '/' is dropped
      {Drive("/Dir/sub.txt"), false},     // a directory
      {Drive("/Dir/nothing.txt"), false},
      {Drive("/Dir"), false},
      {"readme.txt", false},
      {Drive("\\Dir\\README.TXT"), false},  // only '/' separates the name here
  };
  for (const Case& c : cases) EXPECT_EQ(model::FileExists(c.path), c.exists) << c.path;
}

TEST_F(FileHelpers, DirectoryReadableCases) {
  EXPECT_TRUE(model::DirectoryReadable(Drive("/Dir")));
  EXPECT_TRUE(model::DirectoryReadable(Drive("/Dir/")));
  // An empty directory counts as readable: finding no entries is not a failure.
  EXPECT_TRUE(model::DirectoryReadable(Drive("/Empty")));
  EXPECT_TRUE(model::DirectoryReadable("c:"));
  EXPECT_FALSE(model::DirectoryReadable(Drive("/missing")));
  EXPECT_FALSE(model::DirectoryReadable(Drive("/plain.dat")));
}

}  // namespace
