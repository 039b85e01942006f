// The owner of a console's socket, which the administration port admits or refuses by.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "platform/peer_credentials.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
// The remote end of a row unless a case passes another port.
constexpr uint16_t kAdminPort = 44406;

// One row as the kernel prints it: an address is the native value of its network bytes.
std::string Row(int slot, uint32_t address, uint16_t port, const char* state, uint32_t uid,
                uint16_t remotePort = kAdminPort, unsigned inode = 1000) {
  char text[200];
  std::snprintf(text, sizeof text,
                "%4d: %08X:%04X %08X:%04X %s 00000000:00000000 00:00000000 00000000 %5u "
                "       0 %u 1 0000000000000000 20 4 30 10 -1",
                slot, static_cast<unsigned>(htonl(address)), port,
                static_cast<unsigned>(htonl(kLoopback)), remotePort, state, uid, inode);
  return text;
}

const std::string kHeading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode";

// The rows stand below the heading; address is the console's own end, and an empty owner means
// that no row may match.
struct OwnerCase {
  const char* name;
  std::string rows;
  uint32_t address;
  std::optional<uint32_t> owner;
};

TEST(OwnerInTcpTable, FindsTheLiveSocketWithBothEnds) {
  // The state column is hexadecimal: 01 is established, 06 time-wait, 08 close-wait and 0A a
  // listener. A row counts only if both its ends match and a process still holds the socket, which
  // inode 0 denies. The search must go on past rows that fail this, since the live one may come
  // later, as in the first case.
  const OwnerCase cases[] = {
      {"established after a time-wait and a listener of the same end",
       Row(0, kLoopback, 44000, "06", 0) + "\n" + Row(1, kLoopback, 44000, "0A", 0) + "\n" +
           Row(2, kLoopback, 44000, "01", 1000) + "\n",
       kLoopback, 1000},
      {"a time-wait row alone names nobody", Row(0, kLoopback, 44000, "06", 0) + "\n",
       kLoopback, std::nullopt},
      {"another port", Row(0, kLoopback, 44001, "01", 1000) + "\n", kLoopback, std::nullopt},
      {"another address", Row(0, kLoopback + 1, 44000, "01", 1000) + "\n", kLoopback,
       std::nullopt},
      {"a peer that has closed its side", Row(0, kLoopback, 44000, "08", 33) + "\n", kLoopback,
       33},
      // A socket its process closed keeps its local end; another process binds that end again.
      {"a closed socket of that end first, connected elsewhere",
       Row(0, kLoopback, 44000, "05", 0, 50000, 0) + "\n" +
           Row(1, kLoopback, 44000, "01", 65534) + "\n",
       kLoopback, 65534},
      {"the same end connected elsewhere", Row(0, kLoopback, 44000, "01", 0, 50000) + "\n",
       kLoopback, std::nullopt},
      {"a socket no process holds any more", Row(0, kLoopback, 44000, "04", 0, kAdminPort, 0),
       kLoopback, std::nullopt},
      {"nothing but the heading", "", kLoopback, std::nullopt},
  };
  for (const OwnerCase& c : cases) {
    // The table is read from the console's side: its address and port 44000 are the local end of
    // the row, the administration port the remote one.
    EXPECT_EQ(platform::OwnerInTcpTable(kHeading + "\n" + c.rows,
                                        {c.address, 44000, kLoopback, kAdminPort}),
              c.owner)
        << c.name;
  }
}

// Descriptors of one side of a loopback connection, closed at the end.
struct Descriptor {
  // -1, which socket and accept also return on failure, means there is nothing to close.
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

TEST(PeerSocketOwner, IsThisProcessForItsOwnLoopbackConnection) {
  Descriptor listener{socket(AF_INET, SOCK_STREAM, 0)};
  // Zeroed, so the port is 0 and bind lets the kernel pick a free one; getsockname below reads it
  // back for the connect.
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(kLoopback);
  socklen_t size = sizeof address;
  ASSERT_EQ(bind(listener.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener.fd, 1), 0);
  ASSERT_EQ(getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  Descriptor client{socket(AF_INET, SOCK_STREAM, 0)};
  ASSERT_EQ(connect(client.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  Descriptor accepted{accept(listener.fd, nullptr, nullptr)};
  ASSERT_GE(accepted.fd, 0);

  // Not 0, because a run as root would then pass even if the call never wrote its result.
  uint32_t uid = 12345;
  ASSERT_TRUE(platform::PeerSocketOwner(accepted.fd, uid));
  EXPECT_EQ(uid, platform::EffectiveUserId());
  // Compared with the system call as well, so a mistake shared by both platform functions would
  // still show.
  EXPECT_EQ(uid, static_cast<uint32_t>(geteuid()));
}

TEST(PeerSocketOwner, FailsForADescriptorThatIsNoConnection) {
  // A TCP socket that was never connected has no remote end whose owner could be found.
  Descriptor unconnected{socket(AF_INET, SOCK_STREAM, 0)};
  uint32_t uid = 0;
  EXPECT_FALSE(platform::PeerSocketOwner(unconnected.fd, uid));
}

}  // namespace
