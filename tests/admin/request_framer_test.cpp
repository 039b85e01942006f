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

TEST(RequestFramer, LinesComeOutInArrivalOrderAcrossAppends) {
  RequestFramer framer;
  framer.Append("A\r\nB");
  framer.Append("\r\nC\r\n");
  EXPECT_EQ(Lines(framer), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(RequestFramer, PendingTextIsCappedAt64KiB) {
  const std::string full(RequestFramer::kPendingCap, 'x');
  RequestFramer atCap;
  atCap.Append(full);
  EXPECT_FALSE(atCap.Overflowed());
  atCap.Append("\r\n");
  EXPECT_EQ(Lines(atCap), std::vector<std::string>{full});

  RequestFramer over;
  over.Append("A\r\n" + full);
  EXPECT_FALSE(over.Overflowed());
  over.Append("x");
  EXPECT_TRUE(over.Overflowed());
  // Lines completed before the overflow are still handed out.
  EXPECT_EQ(Lines(over), std::vector<std::string>{"A"});
}

}  // namespace
