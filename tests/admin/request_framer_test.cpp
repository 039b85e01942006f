/*
 * Feeds bytes to a RequestFramer in pieces and checks which lines come out, that zero bytes vanish
 * and when the cap on pending text trips. Append takes whatever arrived; Take hands out one
 * finished line without its CR LF and returns false when none is left. Appending comes first and
 * draining afterwards, so how the bytes were cut must not show in the result.
 */
#include "admin/request_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using admin::RequestFramer;

std::vector<std::string> Lines(RequestFramer& framer) {
  std::vector<std::string> lines;
  for (std::string line; framer.Take(line);) lines.push_back(line);
  return lines;
}

struct FrameCase {
  std::vector<std::string> pieces;
  std::vector<std::string> lines;
};

TEST(RequestFramer, OnlyCrLfEndsALine) {
  // A CR at the end of a piece stays undecided until the next byte: "A\r" and "\nB" give the line
  // A, and B waits for its own ending. In "A\r\r\n" the first CR is text.
  const FrameCase cases[] = {
      {{"SERVER START\r\n"}, {"SERVER START"}},
      {{"SERV", "ER START\r\n"}, {"SERVER START"}},
      {{"A\r\nB\r\n"}, {"A", "B"}},
      {{"A\r", "\nB"}, {"A"}},
      {{"A\r", "", "\n"}, {"A"}},
      {{"A\nB\r\n"}, {"A\nB"}},
      {{"A\rB\r\n"}, {"A\rB"}},
      {{"A\r\r\n"}, {"A\r"}},
      {{"\r\n\r\n"}, {"", ""}},
      {{"A", "\n", "\r", "\n"}, {"A\n"}},
  };
  for (const FrameCase& c : cases) {
    RequestFramer framer;
    for (const std::string& piece : c.pieces) framer.Append(piece);
    EXPECT_EQ(Lines(framer), c.lines) << ::testing::PrintToString(c.pieces);
    EXPECT_FALSE(framer.Overflowed());
  }
}

TEST(RequestFramer, ZeroBytesAreDroppedAndNothingAfterThemIsLost) {
  using namespace std::string_literals;
  // The s suffix keeps the bytes behind a \0, where a plain literal would end. Zeros go before the
  // line end is looked for, so "A\r\0\n" still ends a line.
  const FrameCase cases[] = {
      {{"SERVER\0 VERSION\r\n"s}, {"SERVER VERSION"}},
      {{"\0SERVER VERSION\r\nSERVER VERSION\r\n"s}, {"SERVER VERSION", "SERVER VERSION"}},
      {{"SERVER VERSION\0"s, "\r\nSERVER VERSION\r\n"}, {"SERVER VERSION", "SERVER VERSION"}},
      {{"A\r\0\n"s}, {"A"}},
      {{"A\r\0"s, "\0\nB\r\n"s}, {"A", "B"}},
      {{"A\r\n\0"s, "B\r\n"}, {"A", "B"}},
      {{"\0\0\0"s, "X\0Y\r\n"s}, {"XY"}},
      {{"\0\r\n"s}, {""}},
  };
  for (const FrameCase& c : cases) {
    RequestFramer framer;
    for (const std::string& piece : c.pieces) framer.Append(piece);
    EXPECT_EQ(Lines(framer), c.lines) << ::testing::PrintToString(c.pieces);
  }
}

TEST(RequestFramer, LinesComeOutInArrivalOrderAcrossAppends) {
  RequestFramer framer;
  framer.Append("A\r\nB");
  framer.Append("\r\nC\r\n");
  EXPECT_EQ(Lines(framer), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(RequestFramer, PendingTextIsCappedAt64KiB) {
  // Exactly the cap is allowed, and the CR LF that completes such a line does not overflow it.
  const std::string full(RequestFramer::kPendingCap, 'x');
  RequestFramer atCap;
  atCap.Append(full);
  EXPECT_FALSE(atCap.Overflowed());
  atCap.Append("\r\n");
  EXPECT_EQ(Lines(atCap), std::vector<std::string>{full});

  RequestFramer zeros;
  zeros.Append(full + std::string(16, '\0'));
  EXPECT_FALSE(zeros.Overflowed()) << "zero bytes are not held";

  RequestFramer over;
  // The finished line A does not count as pending, so only the x after the full text goes over the
  // cap.
  over.Append("A\r\n" + full);
  EXPECT_FALSE(over.Overflowed());
  over.Append("x");
  EXPECT_TRUE(over.Overflowed());
  // Lines completed before the overflow are still handed out.
  EXPECT_EQ(Lines(over), std::vector<std::string>{"A"});
}

}  // namespace
