/*
 * Checks with tables of inputs how a request line is cut into word and argument, how
 * ArgumentReader walks through an argument, and the exact text of the reply lines. The reader
 * keeps a position: Token, Number and QuotedValue go on from where the last call stopped, so the
 * order of calls in a test matters. Refused input is reported by a false result, and the output is
 * compared only after success.
 */
#include "admin/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using admin::ArgumentReader;

struct SplitCase {
  std::string line;
  bool ok;
  std::string word;
  std::string argument;
};

TEST(SplitRequest, CutsWordAndArgumentAtTheFirstBlank) {
  // The first blank cuts, even at position 0: " SERVER START" gives an empty word and is still
  // accepted. Further blanks before the argument are skipped, those after it are kept, and a line
  // with nothing behind its blanks is refused.
  const SplitCase cases[] = {
      {"SERVER START", true, "SERVER", "START"},
      {"SERVER   START", true, "SERVER", "START"},
      {"SERVER START  ", true, "SERVER", "START  "},
      {"USER SET 1 Login \"a b\"", true, "USER", "SET 1 Login \"a b\""},
      {" SERVER START", true, "", "SERVER START"},
      {"", false, "", ""},
      {"SERVER", false, "", ""},
      {"SERVER   ", false, "", ""},
      {"SERVER\tSTART", false, "", ""},
  };
  for (const SplitCase& c : cases) {
    admin::Request request;
    ASSERT_EQ(admin::SplitRequest(c.line, request), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(request.Word, c.word) << c.line;
    EXPECT_EQ(request.Argument, c.argument) << c.line;
  }
}

TEST(ArgumentReader, TokensAreSeparatedByBlanksOnly) {
  ArgumentReader reader("  GET  1   x\ty  ");
  EXPECT_EQ(reader.Token(), "GET");
  EXPECT_EQ(reader.Token(), "1");
  EXPECT_EQ(reader.Token(), "x\ty");
  // Asking again at the end is harmless: it gives an empty token each time.
  EXPECT_EQ(reader.Token(), "");
  EXPECT_EQ(reader.Token(), "");
}

TEST(ArgumentReader, NumbersAreLeadingDecimals) {
  // Text without a leading number gives 0, the same as a written zero. A number that is too large
  // gives 2^32, which no 32-bit value reaches; wrapped, 99999999999 would have become 1215752191.
  const std::pair<std::string, std::int64_t> cases[] = {
      {"5x", 5}, {"x", 0}, {"", 0}, {"-1", -1}, {"+7", 7}, {"0012", 12},
      {"99999999999", int64_t{1} << 32},
  };
  for (const auto& [text, value] : cases) {
    ArgumentReader reader(text);
    EXPECT_EQ(reader.Number(), value) << text;
  }
}

TEST(ArgumentReader, NothingMoreOnlyWhenNoTokenFollows) {
  ArgumentReader done("COUNT   ");
  EXPECT_EQ(done.Token(), "COUNT");
  EXPECT_TRUE(done.NothingMore());
  ArgumentReader more("COUNT 1");
  EXPECT_EQ(more.Token(), "COUNT");
  EXPECT_FALSE(more.NothingMore());
}

struct QuotedCase {
  std::string text;
  // How many tokens to take before the quoted value is asked for, since the search for a quote
  // starts at the reader's position.
  int tokensFirst;
  bool allowEmpty;
  bool ok;
  std::string value;
};

TEST(ArgumentReader, QuotedValueRunsFromTheFirstQuoteToTheLastOfTheLine) {
  // Quotes and backslashes between the outer quotes are plain text, with no escapes: "a"b" gives
  // a"b. Only blanks may follow the last quote, so a word or a tab there refuses the value, and so
  // does a single quote with no partner.
  const QuotedCase cases[] = {
      {"SET 1 Name \"a b\"", 3, false, true, "a b"},
      {"SET 1 Name ignored \"x\"", 3, false, true, "x"},
      {"SET 1 Name \"a\"b\"", 3, false, true, "a\"b"},
      {"SET 1 Name \"|a|b|\"   ", 3, false, true, "|a|b|"},
      {"SET 1 Name \"a\\\"b\"", 3, false, true, "a\\\"b"},
      {"SET 1 Name \"a\" x", 3, false, false, ""},
      {"SET 1 Name \"a\"\t", 3, false, false, ""},
      {"SET 1 Name", 3, false, false, ""},
      {"SET 1 Name \"abc", 3, false, false, ""},
      {"SET 1 Name \"\"", 3, false, false, ""},
      {"SET 1 Name \"\"", 3, true, true, ""},
      // A quote glued to a token belongs to it and opens nothing.
      {"SET 1 Name\"x\" \"y\"", 3, false, true, "y"},
      {"SET 1 Name\"x\"", 3, false, false, ""},
  };
  for (const QuotedCase& c : cases) {
    ArgumentReader reader(c.text);
    for (int i = 0; i < c.tokensFirst; ++i) reader.Token();
    std::string value;
    ASSERT_EQ(reader.QuotedValue(value, c.allowEmpty), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(ArgumentReader, NothingIsLeftAfterAQuotedValue) {
  ArgumentReader reader("ADD \"a b\"");
  reader.Token();
  std::string value;
  ASSERT_TRUE(reader.QuotedValue(value, false));
  // The value takes the rest of the line with it, trailing blanks included.
  EXPECT_TRUE(reader.NothingMore());
}

TEST(ReplyLines, HaveTheirExactFormsAndNoLineBreakInAValue) {
  const std::pair<std::string, std::string> cases[] = {
      {admin::Positive(), "POSITIVE"},
      {admin::Positive(""), "POSITIVE "},
      {admin::Positive("1.0.1.51"), "POSITIVE 1.0.1.51"},
      {admin::Positive("a\r\nb"), "POSITIVE a??b"},
      {admin::Negative("Incorrect value.\n"), "NEGATIVE Incorrect value.?"},
      {admin::BadCommand(), "BADCMD"},
      {admin::InfoServer("Stopped"), "INFO SERVER Stopped"},
      {admin::InfoConns(3, "New"), "INFO CONNS 3 New"},
      {admin::InfoConns(3, "Login", ""), "INFO CONNS 3 Login "},
      {admin::InfoConns(12, "LastParam", "x\rINFO CONNS 1 Del"),
       "INFO CONNS 12 LastParam x?INFO CONNS 1 Del"},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(line, expected);
}

}  // namespace
