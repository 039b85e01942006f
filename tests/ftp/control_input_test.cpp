/*
 * Sends raw control-connection bytes through the Telnet filter alone, then through the full line
 * reader, and compares what comes out. The filter cases check that Telnet sequences and zero bytes
 * vanish while ordinary text survives. The reader cases append bytes and take lines back, mostly
 * through Drain, which empties the reader. Both objects remember unfinished input between calls,
 * so where a feed is cut is itself part of what is tested.
 */
#include "ftp/control_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ftp::ControlInput;
using namespace std::string_literals;

struct FilterCase {
  const char* name;
  std::vector<std::string> feeds;
  std::string out;
};

// Literals are split after some hex escapes because a following A to F would be read as more hex
// digits. The s suffix keeps embedded zero bytes, which a conversion from a plain char pointer
// would end at.
const FilterCase kFilterCases[] = {
    {"plain text passes", {"NOOP\r\n"}, "NOOP\r\n"},
    {"interrupt and data mark before ABOR", {"\xff\xf4\xff\xf2" "ABOR\r\n"}, "ABOR\r\n"},
    {"escaped IAC is one 0xFF byte", {"RETR a\xff\xff" "b\r\n"}, "RETR a\xff" "b\r\n"},
    {"option negotiation drops its option byte", {"\xff\xfb\x01NO\xff\xfe\x03OP"}, "NOOP"},
    {"subnegotiation is dropped whole", {"A\xff\xfa\x18\x01\xff\xff\x02\xff\xf0" "B"}, "AB"},
    {"sequence split over feeds", {"AB\xff", "\xf4", "C\xff", "\xfd", "\x01" "D"}, "ABCD"},
    {"escaped IAC split over feeds", {"A\xff", "\xff" "B"}, "A\xff" "B"},
    {"other commands drop with their IAC", {"\xff\xf1N\xff\xf6O"}, "NO"},
    {"zero bytes drop, nothing after them", {"MKD a\0b\r\nNO\0OP\r\n\0"s}, "MKD ab\r\nNOOP\r\n"},
    {"zero byte after an escaped IAC", {"A\xff\xff\0B"s}, "A\xff" "B"},
    {"open subnegotiation given up at its CR LF",
     {"NOOP\xff\xfa\x18" "abc\r\nSYST\r\n"}, "NOOP\r\nSYST\r\n"},
    {"open subnegotiation's CR LF split over feeds", {"A\xff\xfa\x18" "x\r", "\nB"}, "A\r\nB"},
    {"subnegotiation given up right after IAC SB", {"A\xff\xfa\r\nB"}, "A\r\nB"},
    {"CR or LF alone stays inside a subnegotiation", {"A\xff\xfa\r\x01\n\r\xff\xf0" "B"}, "AB"},
    {"zero bytes inside a subnegotiation", {"A\xff\xfa\0\0\xff\xf0" "B"s}, "AB"},
};

TEST(TelnetFilter, RemovesControlSequences) {
  for (const FilterCase& c : kFilterCases) {
    // One filter serves all feeds of a case, so a sequence cut between two feeds must be
    // remembered. Outputs are joined, so it does not matter which feed releases a byte.
    ftp::TelnetFilter filter;
    std::string out;
    for (const std::string& feed : c.feeds) out += filter.Feed(feed);
    EXPECT_EQ(out, c.out) << c.name;
  }
}

// Every line Take hands out until it has none, "<500>" for an overflow.
std::vector<std::string> Drain(ControlInput& input) {
  std::vector<std::string> got;
  std::string line;
  for (;;) {
    // The string is read only after a Line result, so nothing here depends on what Take leaves in
    // it otherwise.
    ControlInput::Next next = input.Take(line);
    if (next == ControlInput::Next::Nothing) return got;
    got.push_back(next == ControlInput::Next::Line ? line : "<500>");
  }
}

TEST(ControlInput, PipelinedLinesComeOneAtATimeInOrder) {
  ControlInput input;
  // Two whole lines and the fragment "SY" arrive together. Ready turns false once only the
  // fragment is left, and "ST", CR and LF must then complete it to "SYST" across two more feeds.
  input.Append("USER bob\r\nPASS x\r\nSY");
  EXPECT_TRUE(input.Ready());
  std::string line;
  ASSERT_EQ(input.Take(line), ControlInput::Next::Line);
  EXPECT_EQ(line, "USER bob");
  EXPECT_TRUE(input.Ready());
  ASSERT_EQ(input.Take(line), ControlInput::Next::Line);
  EXPECT_EQ(line, "PASS x");
  EXPECT_FALSE(input.Ready());
  EXPECT_EQ(input.Take(line), ControlInput::Next::Nothing);
  input.Append("ST\r");
  EXPECT_EQ(input.Take(line), ControlInput::Next::Nothing);
  input.Append("\n");
  ASSERT_EQ(input.Take(line), ControlInput::Next::Line);
  EXPECT_EQ(line, "SYST");
}

TEST(ControlInput, OnlyCrLfEndsALine) {
  ControlInput input;
  // The lone LF and the first of the two CRs stay as text; the second CR pairs with the LF and
  // ends the line. The last CR LF yields an empty line, which is delivered, not skipped.
  input.Append("NOOP\nFORGED\r\r\n\r\n");
  EXPECT_EQ(Drain(input), (std::vector<std::string>{"NOOP\nFORGED\r", ""}));
}

TEST(ControlInput, TextUpToTheCapIsKept) {
  ControlInput input;
  // Exactly the cap is still accepted, and the CR LF that follows does not count against it.
  input.Append(std::string(ControlInput::kPendingCap, 'a'));
  EXPECT_FALSE(input.Ready());
  input.Append("\r\n");
  EXPECT_EQ(Drain(input), std::vector<std::string>{std::string(ControlInput::kPendingCap, 'a')});
}

TEST(ControlInput, UnterminatedTextBeyondTheCapIsRefusedAndDroppedToTheNextCrLf) {
  ControlInput input;
  input.Append(std::string(ControlInput::kPendingCap, 'a'));
  input.Append("a");
  EXPECT_TRUE(input.Ready());
  // The overflow is reported once and without waiting for a line end. Everything after it belongs
  // to the refused line, including the CR whose LF comes in a later feed, so NOOP is the next line
  // served.
  EXPECT_EQ(Drain(input), std::vector<std::string>{"<500>"});
  input.Append(std::string(5000, 'b'));
  input.Append("bbb\r");
  EXPECT_EQ(Drain(input), std::vector<std::string>{});
  input.Append("\nNOOP\r\n");
  EXPECT_EQ(Drain(input), std::vector<std::string>{"NOOP"});
}

TEST(ControlInput, LinesBeforeAnOverflowAreServedFirst) {
  ControlInput input;
  input.Append("NOOP\r\n" + std::string(ControlInput::kPendingCap + 1, 'a'));
  EXPECT_EQ(Drain(input), (std::vector<std::string>{"NOOP", "<500>"}));
  // "tail" is still the end of the overflowed line and disappears with it.
  input.Append("tail\r\nSYST\r\n");
  EXPECT_EQ(Drain(input), std::vector<std::string>{"SYST"});
}

TEST(ControlInput, ZeroBytesAndOpenSubnegotiationsLoseNoLine) {
  const struct {
    const char* name;
    std::vector<std::string> feeds;
    std::vector<std::string> lines;
  } cases[] = {
      {"zero byte inside a command, another command behind it",
       {"MKD a\0b\r\nNOOP\r\n"s}, {"MKD ab", "NOOP"}},
      {"a feed of zero bytes only", {"\0\0\0"s, "NOOP\r\n"}, {"NOOP"}},
      {"zero byte between CR and LF", {"NOOP\r\0\nSYST\r\n"s}, {"NOOP", "SYST"}},
      {"IAC SB without IAC SE", {"NOOP\xff\xfa\x18" "abc\r\n", "SYST\r\n"}, {"NOOP", "SYST"}},
      {"IAC SB without IAC SE, its CR LF in the next feed",
       {"NOOP\xff\xfa\x18" "abc\r", "\nSYST\r\n"}, {"NOOP", "SYST"}},
  };
  for (const auto& c : cases) {
    ControlInput input;
    // All feeds go in before the first Take, so several lines may be waiting at once.
    for (const std::string& feed : c.feeds) input.Append(feed);
    EXPECT_EQ(Drain(input), c.lines) << c.name;
  }
}

TEST(ControlInput, TelnetSequencesAreRemovedBeforeLinesAreCut) {
  ControlInput input;
  // Both two-byte sequences precede the text, and the second is cut after its first byte.
  input.Append("\xff\xf4\xff");
  input.Append("\xf2" "AB");
  input.Append("OR\r\n");
  EXPECT_EQ(Drain(input), std::vector<std::string>{"ABOR"});
}

}  // namespace
