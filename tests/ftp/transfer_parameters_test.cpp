// PORT, PASV, MODE, TYPE, STRU and REST: their replies and what they record.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ftp/transfer_parameters.h"
#include "tests/ftp/transfer_fixture.h"

namespace {

using ftp_testing::Peer;

// The port is the fifth field times 256 plus the sixth: 4,0 gives 1024 and 255,255 gives 65535. A
// field is refused when it is above 255, negative or written with a needless zero, as in "00".
TEST(ParsePortArgument, FieldsToAddressAndPort) {
  const struct {
    const char* argument;
    bool ok;
    const char* address;
    std::uint16_t port;
  } cases[] = {
      {"127,0,0,1,4,0", true, "127.0.0.1", 1024},
      {"10,1,2,3,255,255", true, "10.1.2.3", 65535},
      {"127,0,0,1,4,0,9", true, "127.0.0.1", 1024},  // a seventh field is ignored
      {"127,0,0,1,4", false, "", 0},
      {"127,00,0,1,4,0", false, "", 0},
      {"127,256,0,1,4,0", false, "", 0},
      {"127,-1,0,1,4,0", false, "", 0},
      {"127,1000,0,1,4,0", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : cases) {
    std::string address;
    std::uint16_t port = 0;
    EXPECT_EQ(ftp::ParsePortArgument(c.argument, address, port), c.ok) << c.argument;
    // A refused argument is judged by the return value alone; what it leaves in the two outputs is
    // not checked.
    if (!c.ok) continue;
    EXPECT_EQ(address, c.address) << c.argument;
    EXPECT_EQ(port, c.port) << c.argument;
  }
}

// Leading spaces and a sign are accepted, and reading stops at the first character that is no
// digit, so "  +42x" gives 42. Text without a number gives 0, and a number too large for 64 bits
// gives INT64_MAX.
TEST(LeadingDecimal64, ReadsSignedSixtyFourBits) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"100", 100},          {"  +42x", 42},      {"-7", -7},          {"abc", 0},
      {"5000000000", 5000000000}, {"99999999999999999999", INT64_MAX}, {"", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ftp::LeadingDecimal64(text), value) << text;
}

class Parameters : public ftp_testing::TransferFixture {
 protected:
  // A field of connection 1 as the commands so far left it. Most of them are the connection
  // thread's own; that thread takes SessionsLock for every command line before it runs it, so
  // once NOOP is answered the earlier commands' writes are seen under that lock, and the
  // thread, waiting for its next line, writes none.
  template <typename Read>
  auto Field(Peer& client, Read read) {
    EXPECT_EQ(Ask(client, "NOOP"), "200 Command okay.");
    // The value is copied out while WithSession runs, so the caller holds nothing that belongs to
    // the session. The number 1 is fixed: `client` has to be the test's first connection, or NOOP
    // would wait on one thread and the read would look at another.
    decltype(read(std::declval<runtime::Session&>())) value{};
    WithSession(1, [&](runtime::Session& s) { value = read(s); });
    return value;
  }
};

TEST_F(Parameters, RepliesAndRecordedSettings) {
  AddUserWith("u", 127);
  Peer& client = LoggedIn("u");
  const std::string k501 = "501 Syntax error in parameters or arguments.";
  const std::string k504 = "504 Command not implemented for that parameter.";
  const std::string k350 = "350 Requested file action pending further information.";
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"PORT 127,0,0,1,4,0", "200 Command okay."},
      {"PORT 127,0,0,1,0,21", k504},
      {"PORT 127,0,0,2,4,0", k504},
      {"PORT 127,0,0,1,4", k501},
      {"MODE s", "200 Mode set to Stream."},
      {"MODE B", k504},
      {"MODE SS", k501},
      {"STRU f", "200 Structure set to File."},
      {"STRU R", k504},
      {"TYPE I", "200 Type set to Image."},
      {"TYPE AxN", k501},
      {"TYPE L 8", k504},
      {"TYPE a", "200 Type set to Ascii - NonPrint."},
      {"TYPE A N", "200 Type set to Ascii - NonPrint."},
      {"TYPE IMAGE", k501},
      {"REST 0", k350},
      {"REST abc", k501},
      {"REST 100", k350},
      {"REST 5000000000", k350},
      {"PASV x", k501},
  };
  for (const auto& [line, reply] : steps) EXPECT_EQ(Ask(client, line), reply) << line;
  EXPECT_EQ(Field(client, [](runtime::Session& s) { return s.PortNumber; }), 1024);
  EXPECT_EQ(Field(client, [](runtime::Session& s) { return s.PortAddress; }), "127.0.0.1");
  // The offset does not fit in 32 bits, so this also shows that it is kept in full. It replaces
  // the 100 of the command before.
  EXPECT_EQ(Field(client, [](runtime::Session& s) { return s.RestPending; }), 5000000000);
  EXPECT_EQ(Field(client, [](runtime::Session& s) { return s.Type; }), 'A');
  EXPECT_TRUE(Field(client, [](runtime::Session& s) { return s.DataSpecified; }));
  EXPECT_FALSE(Field(client, [](runtime::Session& s) { return s.PassiveMode; }));
}

// "AxN" begins with a valid type letter. The type must not change until the whole argument has
// been accepted.
TEST_F(Parameters, MalformedTypeKeepsTheType) {
  AddUserWith("u", 127);
  Peer& client = LoggedIn("u");
  Ask(client, "TYPE I");
  EXPECT_EQ(Ask(client, "TYPE AxN"), "501 Syntax error in parameters or arguments.");
  EXPECT_EQ(Field(client, [](runtime::Session& s) { return s.Type; }), 'I');
}

TEST_F(Parameters, BeforeLoginEveryOneIs530) {
  Peer& client = Connect();
  // Takes the greeting off the connection; otherwise the first Ask would read it as its own reply.
  client.Reply();
  for (const char* line : {"PORT 127,0,0,1,4,0", "PASV", "MODE S", "TYPE I", "STRU F", "REST 5"}) {
    EXPECT_EQ(Ask(client, line), "530 Not logged in.") << line;
  }
}

// Two ports next to each other that were free a moment ago.
std::uint16_t FreePortPair() {
  // Port 0 lets the system choose a free port, and the one above it is then tried. Port 65535 is
  // skipped because adding 1 would wrap to 0, which again means a port of the system's choice.
  // After 50 failed attempts the result is 0, which the caller checks for.
  for (int attempt = 0; attempt < 50; ++attempt) {
    runtime::ListenSocket probe;
    if (!probe.Listen(0, "127.0.0.1")) continue;
    std::uint16_t low = probe.LocalPort();
    if (low >= 65535) continue;
    runtime::ListenSocket next;
    if (next.Listen(static_cast<std::uint16_t>(low + 1), "127.0.0.1")) return low;
  }
  return 0;
}

// Writes the port as PASV announces it, high byte first: 1025 gives ",4,1).".
std::string PortFields(std::uint16_t port) {
  return "," + std::to_string(port / 256) + "," + std::to_string(port % 256) + ").";
}

TEST_F(Parameters, PassivePortsGoInTurnAndWrapToTheLowEnd) {
  std::uint16_t low = FreePortPair();
  ASSERT_NE(low, 0);
  server_.Options.LowPasvPort = low;
  server_.Options.HighPasvPort = static_cast<std::uint16_t>(low + 1);
  // The counter starts one below the range, so the first PASV gets `low` itself.
  server_.Options.NextPasvPort = static_cast<std::uint16_t>(low - 1);
  AddUserWith("u", 127);
  Peer& first = LoggedIn("u");
  Peer& second = LoggedIn("u");
  std::string prefix = "227 Entering Passive Mode (127,0,0,1";
  EXPECT_EQ(Ask(first, "PASV"), prefix + PortFields(low));
  EXPECT_EQ(Ask(second, "PASV"), prefix + PortFields(static_cast<std::uint16_t>(low + 1)));
  // After the top of the range the scan starts again at the bottom; a session's new attempt
  // first closes its own earlier listener, so its port is free again.
  EXPECT_EQ(Ask(first, "PASV"), prefix + PortFields(low));
  EXPECT_EQ(Ask(second, "PASV"), prefix + PortFields(static_cast<std::uint16_t>(low + 1)));
}

TEST_F(Parameters, BusyRangeAnswers425AndResetsTheCounter) {
  runtime::ListenSocket holder;
  ASSERT_TRUE(holder.Listen(0, "127.0.0.1"));
  std::uint16_t port = holder.LocalPort();
  server_.Options.LowPasvPort = port;
  server_.Options.HighPasvPort = port;
  server_.Options.NextPasvPort = static_cast<std::uint16_t>(port + 5);
  AddUserWith("u", 127);
  Peer& client = LoggedIn("u");
  EXPECT_EQ(Ask(client, "PASV"), "425 Can't open data connection. No passive port could be opened.");
  std::lock_guard<std::recursive_mutex> model(server_.ModelLock);
  EXPECT_EQ(server_.Options.NextPasvPort, port - 1);
}

TEST_F(Parameters, PasvIpIsAnnouncedAndBound) {
  server_.Options.PasvIP = "127.0.0.1";
  AddUserWith("u", 127);
  Peer& client = LoggedIn("u");
  EXPECT_EQ(Ask(client, "PASV").substr(0, 36), "227 Entering Passive Mode (127,0,0,1");
  server_.Options.PasvIP = "10.255.255.1";  // no address of this machine
  server_.Options.LowPasvPort = 40000;
  server_.Options.HighPasvPort = 40003;
  EXPECT_EQ(Ask(client, "PASV"), "425 Can't open data connection. No passive port could be opened.");
}

// The text passed for this refusal begins with a space, hence the two spaces after "taken.".
TEST_F(Parameters, PassiveRefusedWhenNotAllowed) {
  server_.Options.AllowPasv = false;
  AddUserWith("u", 127);
  Peer& client = LoggedIn("u");
  EXPECT_EQ(Ask(client, "PASV"),
            "550 Requested action not taken.  No permission to use passive mode. Send PORT "
            "command instead.");
}

}  // namespace
