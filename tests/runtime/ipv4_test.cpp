#include <gtest/gtest.h>

#include <string>

#include "runtime/tcp_socket.h"

namespace {

TEST(ParseIPv4, ReadsFourDottedBytesLikeTheStoredSettingsDo) {
  struct Case {
    std::string text;
    bool ok;
    uint32_t address;
  };
  const Case cases[] = {
      {"192.168.1.10", true, 192u << 24 | 168u << 16 | 1u << 8 | 10u},
      {"127.0.0.1", true, 0x7F000001u},
      {"0.0.0.0", true, 0u},
      {"255.255.255.255", true, 0xFFFFFFFFu},
      {"1.2.3.4.5", true, 0x01020304u},     // beyond the fourth token is ignored
      {"1.2.3.4.junk", true, 0x01020304u},
      {"01.2.3.4", true, 0x01020304u},      // leading number of the token
      {"1a.2.3.4", true, 0x01020304u},
      {" 1.2.3.4", true, 0x01020304u},      // blanks before the number, as atol reads
      {"+1.2.3.4", true, 0x01020304u},
      {"1.2.3", false, 0u},                 // the fourth token is empty
      {"", false, 0u},
      {"00.1.2.3", false, 0u},              // 0 only as exactly "0"
      {"1..2.3", false, 0u},
      {"a.1.2.3", false, 0u},
      {"1.2.3.", false, 0u},
      {"256.1.1.1", false, 0u},
      {"1.2.3.256", false, 0u},
      {"1234.1.1.1", false, 0u},            // more than three characters
      {"0001.1.1.1", false, 0u},
      {"-1.2.3.4", false, 0u},
  };
  for (const Case& c : cases) {
    uint32_t address = 0xDEADBEEFu;
    EXPECT_EQ(runtime::ParseIPv4(c.text, address), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(address, c.address) << '"' << c.text << '"';
  }
}

}  // namespace
