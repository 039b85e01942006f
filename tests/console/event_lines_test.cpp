/*
 * Checks two functions against tables of input and expected output. ParseInfoLine turns one event
 * line into a server state, a connection event or neither, and BytesText turns a decimal byte
 * count into a scaled text or nothing. The rows are independent, and a failure prints the line or
 * value it came from.
 */
#include "model/event_lines.h"

#include <gtest/gtest.h>

TEST(EventLines, ServerStatesAndConnectionEventsAreReadFromTheirLines) {
  struct Case {
    const char* Line;
    std::optional<ServerState> Server;
    std::optional<std::array<const char*, 3>> Connection;  // id, event, value
  };
  using E = std::array<const char*, 3>;
  // An empty {} expects no result of that kind. Matching is exact: "Online" with a blank after it
  // is no state, and "Login" needs its blank even when the value is empty.
  const Case cases[] = {
      {"INFO SERVER Started\r\n", ServerState::Started, {}},
      {"INFO SERVER Online\r\n", ServerState::Online, {}},
      {"INFO SERVER Offline\r\n", ServerState::Offline, {}},
      {"INFO SERVER Stopped\r\n", ServerState::Stopped, {}},
      {"INFO SERVER Paused\r\n", {}, {}},
      {"INFO SERVER Online \r\n", {}, {}},
      {"INFO CONNS 12 New\r\n", {}, E{"12", "New", ""}},
      {"INFO CONNS 12 Del\r\n", {}, E{"12", "Del", ""}},
      {"INFO CONNS 3 LastCmd RETR a b.txt\r\n", {}, E{"3", "LastCmd", "RETR a b.txt"}},
      {"INFO CONNS 3 Login \r\n", {}, E{"3", "Login", ""}},
      {"INFO CONNS 3 WorkingDir /pub/\r\n", {}, E{"3", "WorkingDir", "/pub/"}},
      {"INFO CONNS 3 Login\r\n", {}, {}},  // a valued event without its blank
      {"INFO CONNS 3\r\n", {}, {}},
      {"INFO OTHER 3 New\r\n", {}, {}},
      {"INFO\r\n", {}, {}},
  };
  for (const Case& c : cases) {
    const InfoLine parsed = ParseInfoLine(QString::fromUtf8(c.Line));
    EXPECT_EQ(parsed.Server, c.Server) << c.Line;
    ASSERT_EQ(parsed.Connection.has_value(), c.Connection.has_value()) << c.Line;
    if (!c.Connection) continue;
    EXPECT_EQ(parsed.Connection->Id, (*c.Connection)[0]) << c.Line;
    EXPECT_EQ(parsed.Connection->Event, (*c.Connection)[1]) << c.Line;
    EXPECT_EQ(parsed.Connection->Value, (*c.Connection)[2]) << c.Line;
  }
}

TEST(EventLines, BytesAreShownInTheLargestUnitBelow1025) {
  // A unit is kept up to 1024 and left above it: 1048576 / 1024 is 1024,00 kB, one byte more is
  // 1,00 MB. GB is the last unit, so 2048 GB stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "0,00 B"},
      {"999", "999,00 B"},
      {"1024", "1024,00 B"},
      {"1025", "1,00 kB"},
      {"1536", "1,50 kB"},
      {"1048576", "1024,00 kB"},
      {"1048577", "1,00 MB"},
      {"5000000000", "4,66 GB"},
      {"2199023255552", "2048,00 GB"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(BytesText(value, ','), QString::fromUtf8(text)) << value;
  EXPECT_EQ(BytesText("1536", '.'), QString("1.50 kB"));
  for (const char* bad : {"", "x", "12x", "-5"}) EXPECT_EQ(BytesText(bad, ','), std::nullopt) << bad;
}
