// The owner of a console's socket, which the administration port admits or refuses by.

#include "platform/peer_credentials.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace {

using platform::DiagAnswer;
using platform::TcpEnds;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint16_t kAdminPort = 44406;
// Serves both as a uid in the table rows and as the uid and gid that the forked child switches to.
constexpr uint32_t kNobody = 65534;

// ---- the table of TCP sockets ----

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

// The rows are appended to the heading to form the table, and an empty owner means that the lookup
// must name nobody.
struct OwnerCase {
  const char* name;
  std::string rows;
  uint32_t address;
  std::optional<uint32_t> owner;
};

// Rows with the right local end are not enough: state, remote end and inode decide too. In the
// first case two rows with uid 0 come before the established one, so a lookup that stopped at the
// first matching local end would answer 0 instead of 1000.
TEST(OwnerInTcpTable, FindsTheLiveSocketWithBothEnds) {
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
    // The port, 44000, and the remote end stay the same for each case, so a row differs from the
    // wanted socket just where its case says. One table ends without a line break, which covers an
    // unterminated last row.
    EXPECT_EQ(platform::OwnerInTcpTable(kHeading + "\n" + c.rows,
                                        {c.address, 44000, kLoopback, kAdminPort}),
              c.owner)
        << c.name;
  }
}

// ---- the answers of the socket diagnostics ----

constexpr uint32_t kSequence = 7;
// The console's socket as the lookup names it: its local end is the console's.
constexpr TcpEnds kPeer{kLoopback, 44000, kLoopback, kAdminPort};

// Wraps a body in a netlink header. The length field counts header and body without padding, while
// the string is padded to netlink's alignment, so that messages can be joined with + and the next
// one starts where a parser looks for it. A 5-byte body gives length 21 in a string of 24 bytes.
std::string Message(uint16_t type, const void* body, size_t size, uint32_t sequence = kSequence) {
  nlmsghdr header{};
  header.nlmsg_len = NLMSG_LENGTH(size);
  header.nlmsg_type = type;
  header.nlmsg_seq = sequence;
  std::string message(NLMSG_SPACE(size), '\0');
  std::memcpy(message.data(), &header, sizeof header);
  std::memcpy(message.data() + NLMSG_HDRLEN, body, size);
  return message;
}

// The defaults describe the one answer that names an owner: established, held by a process, IPv4,
// both ends right and the expected sequence number. A case overrides just the fields it is about.
// Designated initializers must follow the declaration order, so moving a field here can break the
// cases below.
struct Found {
  uint8_t state = 1;  // established
  uint32_t uid = 1000;
  uint32_t inode = 4242;
  TcpEnds ends = kPeer;
  uint8_t family = AF_INET;
  uint32_t sequence = kSequence;
};

// Ports and addresses are stored in network byte order, uid and inode in native order. An IPv4
// address fills the first of the four address words; the others stay zero.
std::string SocketMessage(const Found& f) {
  inet_diag_msg found{};
  found.idiag_family = f.family;
  found.idiag_state = f.state;
  found.id.idiag_sport = htons(f.ends.LocalPort);
  found.id.idiag_dport = htons(f.ends.RemotePort);
  found.id.idiag_src[0] = htonl(f.ends.LocalAddress);
  found.id.idiag_dst[0] = htonl(f.ends.RemoteAddress);
  found.idiag_uid = f.uid;
  found.idiag_inode = f.inode;
  return Message(SOCK_DIAG_BY_FAMILY, &found, sizeof found, f.sequence);
}

// Netlink carries error numbers negated, and an error of 0 is an acknowledgement, which is how the
// case with ErrorMessage(0) is built.
std::string ErrorMessage(int error) {
  nlmsgerr refusal{};
  refusal.error = -error;
  return Message(NLMSG_ERROR, &refusal, sizeof refusal);
}

// The uid is compared for each kind of answer, so the cases without an owner also require the
// reported uid to be 0.
struct DiagCase {
  const char* name;
  std::string reply;
  DiagAnswer::Kind what;
  uint32_t uid;
};

TEST(ReadDiagAnswer, NamesTheOwnerOnlyOfAHeldSocketWithBothEnds) {
  using Kind = DiagAnswer::Kind;
  const std::string established = SocketMessage({});
  // The header still announces the full length while eight bytes of the body are gone, as with a
  // receive buffer that was too small.
  const std::string truncated = established.substr(0, established.size() - 8);
  // Here the header is consistent, but four bytes cannot hold an inet_diag_msg; the reader has to
  // check the body size apart from the message length.
  std::string shortBody = Message(SOCK_DIAG_BY_FAMILY, "abcd", 4);
  // Several refused rows carry uid 0, so the kind has to tell them from a socket owned by root.
  // The row with state 12 keeps the default ends and inode, which leaves the state as the sole
  // reason to refuse it. Two rows put another message before the right one: the reader must go on
  // past an acknowledgement or a foreign sequence number.
  const DiagCase cases[] = {
      {"established", established, Kind::Owner, 1000},
      {"a peer that has closed its side", SocketMessage({.state = 8, .uid = 33}), Kind::Owner,
       33},
      {"time-wait", SocketMessage({.state = 6, .uid = 0, .inode = 0}), Kind::NoOwner, 0},
      {"closed by its process, still finishing",
       SocketMessage({.state = 5, .uid = 0, .inode = 0}), Kind::NoOwner, 0},
      {"a held socket in a state no process owns", SocketMessage({.state = 12}), Kind::NoOwner,
       0},
      {"a listener of the console's end (the socket is gone)",
       SocketMessage({.state = 10, .uid = 0, .ends = {kLoopback, 44000, 0, 0}}), Kind::NoOwner,
       0},
      {"the same end connected elsewhere",
       SocketMessage({.ends = {kLoopback, 44000, kLoopback, 50000}}), Kind::NoOwner, 0},
      {"another local address",
       SocketMessage({.ends = {kLoopback + 1, 44000, kLoopback, kAdminPort}}), Kind::NoOwner, 0},
      {"another local port", SocketMessage({.ends = {kLoopback, 44001, kLoopback, kAdminPort}}),
       Kind::NoOwner, 0},
      {"an IPv6 socket", SocketMessage({.family = AF_INET6}), Kind::NoOwner, 0},
      {"unknown", ErrorMessage(ENOENT), Kind::NoSuchSocket, 0},
      {"refused otherwise", ErrorMessage(EACCES), Kind::Unusable, 0},
      {"an acknowledgement, then the socket", ErrorMessage(0) + established, Kind::Owner, 1000},
      {"the answer to another lookup only", SocketMessage({.sequence = 8}), Kind::Unusable, 0},
      {"another lookup's answer first", SocketMessage({.uid = 0, .sequence = 8}) + established,
       Kind::Owner, 1000},
      {"cut short", truncated, Kind::Unusable, 0},
      {"a body too short", shortBody, Kind::Unusable, 0},
      {"nothing", "", Kind::Unusable, 0},
      {"the end of a dump only", Message(NLMSG_DONE, "\0\0\0\0", 4), Kind::Unusable, 0},
  };
  for (const DiagCase& c : cases) {
    // Both ends are given from the console's side: its own end is local and the administration
    // port is remote.
    DiagAnswer answer = platform::ReadDiagAnswer(c.reply, kSequence, kPeer);
    EXPECT_EQ(static_cast<int>(answer.What), static_cast<int>(c.what)) << c.name;
    EXPECT_EQ(answer.Uid, c.uid) << c.name;
  }
}

// ---- live connections ----

// One descriptor, closed at the end.
struct Descriptor {
  // A negative value means that nothing is held. A copy would close the same descriptor twice, so
  // ownership is handed on by swapping fd, and an early close must be followed by setting it to
  // -1.
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Port 0 lets the kernel choose a free port at bind.
sockaddr_in Loopback(uint16_t port = 0) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(kLoopback);
  address.sin_port = htons(port);
  return address;
}

// A listener on a free loopback port and its address.
struct Listener {
  Descriptor socket{::socket(AF_INET, SOCK_STREAM, 0)};
  sockaddr_in address = Loopback();

  Listener() {
    socklen_t size = sizeof address;
    EXPECT_EQ(bind(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(socket.fd, 4), 0);
    // Replaces the requested port 0 with the port the kernel chose; Connect depends on it.
    EXPECT_EQ(getsockname(socket.fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
  }
  // The kernel completes the handshake through the listen backlog, so one thread can connect first
  // and accept afterwards. The caller owns the returned descriptor.
  int Connect() const {
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    return client;
  }
  // Blocks until a connection is queued, and the caller owns the result.
  int Accept() const { return accept(socket.fd, nullptr, nullptr); }
};

// Gives 0 if the name cannot be read, since the address starts zeroed.
uint16_t LocalPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

TEST(PeerSocketOwner, IsThisProcessForItsOwnLoopbackConnection) {
  Listener listener;
  Descriptor client{listener.Connect()};
  Descriptor accepted{listener.Accept()};
  ASSERT_GE(accepted.fd, 0);

  // A value unlikely to be the real uid, so that a lookup that succeeds without writing its result
  // is noticed.
  uint32_t uid = 12345;
  ASSERT_TRUE(platform::PeerSocketOwner(accepted.fd, uid));
  EXPECT_EQ(uid, platform::EffectiveUserId());
  EXPECT_EQ(uid, static_cast<uint32_t>(geteuid()));
}

TEST(PeerSocketOwner, IsTheUserOfTheProcessThatConnected) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Listener listener;
  // The child waits on this pipe, which keeps its connection open until the parent has finished
  // the lookup.
  int release[2];
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // With its own copy of the write end open, the child would never see the end of the pipe in
    // the read below.
    close(release[1]);
    // The group goes first: after setuid the process no longer has the right to change it.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(1);
    int client = listener.Connect();
    char byte;
    [[maybe_unused]] ssize_t ended = read(release[0], &byte, 1);
    close(client);
    // Ends the child without running the test framework's exit handlers or the destructors of
    // objects copied by fork.
    _exit(0);
  }
  close(release[0]);
  Descriptor releaser{release[1]};
  Descriptor accepted{listener.Accept()};
  uint32_t uid = 0;
  EXPECT_TRUE(platform::PeerSocketOwner(accepted.fd, uid));
  EXPECT_EQ(uid, kNobody);
  // Closing the last write end makes the child's read return 0, so it exits. This has to come
  // before waitpid, or both processes would wait for each other. The -1 keeps the destructor from
  // closing the number again.
  close(releaser.fd);
  releaser.fd = -1;
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
}

TEST(PeerSocketOwner, NamesNobodyOnceThePeerHasClosed) {
  Listener listener;
  struct Case {
    const char* name;
    bool reset;  // closed with a reset: the socket is gone at once, not finishing
    bool listenOnItsEnd;  // a listener of this process takes the peer's end afterwards
  };
  const Case cases[] = {
      {"closed and still finishing", false, false},
      {"gone", true, false},
      {"gone, and its end taken by a listener", true, true},
  };
  for (const Case& c : cases) {
    Descriptor accepted;
    Descriptor taker;
    // Another process may be given the freed port first; then the case is set up again.
    for (int attempt = 0; attempt < 50 && accepted.fd < 0; ++attempt) {
      Descriptor client{listener.Connect()};
      Descriptor candidate{listener.Accept()};
      // Must be read while the client is open; closing it loses the port.
      uint16_t clientPort = LocalPort(client.fd);
      if (c.reset) {
        // Linger switched on with a time of 0 makes close reset the connection. Without it the
        // client's socket lingers in a finishing state, because the accepted side is still open.
        linger abort{1, 0};
        setsockopt(client.fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      close(client.fd);
      client.fd = -1;
      if (c.listenOnItsEnd) {
        taker.fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in end = Loopback(clientPort);
        // Fails with EADDRINUSE if the port has been taken in the meantime. The continue below
        // then drops this connection with accepted.fd still -1, so the loop makes a new one.
        if (bind(taker.fd, reinterpret_cast<sockaddr*>(&end), sizeof end) != 0) {
          ASSERT_EQ(errno, EADDRINUSE) << c.name;
          close(taker.fd);
          taker.fd = -1;
          continue;
        }
        ASSERT_EQ(listen(taker.fd, 1), 0) << c.name;
      }
      // Moves the accepted connection out of the loop body; the candidate is left with -1 and
      // closes nothing.
      std::swap(accepted.fd, candidate.fd);
    }
    ASSERT_GE(accepted.fd, 0) << c.name;
    uint32_t uid = 12345;
    EXPECT_FALSE(platform::PeerSocketOwner(accepted.fd, uid)) << c.name;
    // A failed lookup must leave the caller's uid as it was.
    EXPECT_EQ(uid, 12345u) << c.name;
  }
}

TEST(PeerSocketOwner, FailsForADescriptorThatIsNoConnection) {
  Descriptor unconnected{socket(AF_INET, SOCK_STREAM, 0)};
  uint32_t uid = 0;
  EXPECT_FALSE(platform::PeerSocketOwner(unconnected.fd, uid));
}

}  // namespace
