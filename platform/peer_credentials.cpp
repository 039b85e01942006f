#include "platform/peer_credentials.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/wait.h"

namespace platform {

namespace {

constexpr const char* kTcpTable = "/proc/net/tcp";
// The kernel answers a lookup while it takes the request, so this bound is never waited out
// unless something is badly wrong; the table is read then.
constexpr int kDiagAnswerMs = 1000;
constexpr std::size_t kDiagAnswerBytes = 8192;
// Socket states whose rows carry no owner worth believing.
constexpr unsigned long kStateTimeWait = 0x06;
constexpr unsigned long kStateListen = 0x0A;
constexpr unsigned long kStateNewSynReceived = 0x0C;
// Columns: sl, local_address, rem_address, st, tx_queue:rx_queue, tr:tm->when, retrnsmt, uid,
// timeout, inode.
constexpr std::size_t kLocalColumn = 1;
constexpr std::size_t kRemoteColumn = 2;
constexpr std::size_t kStateColumn = 3;
constexpr std::size_t kUidColumn = 7;
constexpr std::size_t kInodeColumn = 9;

// The whole text as a number in `base`.
bool ParseWhole(const std::string& text, int base, unsigned long& value) {
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, value, base);
  return error == std::errc() && stop == end && !text.empty();
}

// The kernel prints the address as the native value of its network-order bytes.
std::string TableEnd(uint32_t address, uint16_t port) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(htonl(address)),
                static_cast<unsigned>(port));
  return text;
}

std::vector<std::string> Columns(const std::string& row) {
  std::istringstream in(row);
  std::vector<std::string> columns;
  for (std::string column; in >> column;) columns.push_back(column);
  return columns;
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool OwnedByNobody(unsigned long state) {
  return state == kStateTimeWait || state == kStateListen || state == kStateNewSynReceived;
}

// A netlink socket of this call's own, so that no other lookup's answer can reach it.
class DiagSocket {
 public:
  DiagSocket() : fd_(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
  ~DiagSocket() {
    if (fd_ >= 0) close(fd_);
  }
  DiagSocket(const DiagSocket&) = delete;
  DiagSocket& operator=(const DiagSocket&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

struct DiagRequest {
  nlmsghdr Header;
  inet_diag_req_v2 Lookup;
};

inet_diag_sockid SocketId(const TcpEnds& ends) {
  inet_diag_sockid id{};
  id.idiag_sport = htons(ends.LocalPort);
  id.idiag_dport = htons(ends.RemotePort);
  id.idiag_src[0] = htonl(ends.LocalAddress);
  id.idiag_dst[0] = htonl(ends.RemoteAddress);
  return id;
}

bool SameEnds(const inet_diag_sockid& found, const TcpEnds& wanted) {
  inet_diag_sockid id = SocketId(wanted);
  return found.idiag_sport == id.idiag_sport && found.idiag_dport == id.idiag_dport &&
         found.idiag_src[0] == id.idiag_src[0] && found.idiag_dst[0] == id.idiag_dst[0];
}

// Not a dump: the kernel looks up the one socket with these ends (or, failing that, a listener
// of the local end, which the answer's ends then tell apart).
DiagRequest LookupRequest(const TcpEnds& ends, uint32_t sequence) {
  DiagRequest request{};
  request.Header.nlmsg_len = sizeof request;
  request.Header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.Header.nlmsg_flags = NLM_F_REQUEST;
  request.Header.nlmsg_seq = sequence;
  request.Lookup.sdiag_family = AF_INET;
  request.Lookup.sdiag_protocol = IPPROTO_TCP;
  request.Lookup.idiag_states = ~0u;
  request.Lookup.id = SocketId(ends);
  request.Lookup.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.Lookup.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return request;
}

DiagAnswer AskDiagnostics(const TcpEnds& ends) {
  static std::atomic<uint32_t> sequences{0};
  DiagSocket netlink;
  if (netlink.Get() < 0) return {};
  uint32_t sequence = ++sequences;
  DiagRequest request = LookupRequest(ends, sequence);
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent = sendto(netlink.Get(), &request, sizeof request, 0,
                        reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
  if (sent != static_cast<ssize_t>(sizeof request)) return {};
  if (WaitReadable({netlink.Get()}, kDiagAnswerMs) <= 0) return {};
  alignas(nlmsghdr) char reply[kDiagAnswerBytes];
  ssize_t received = recv(netlink.Get(), reply, sizeof reply, MSG_DONTWAIT);
  if (received <= 0) return {};
  return ReadDiagAnswer(std::string_view(reply, static_cast<std::size_t>(received)), sequence,
                        ends);
}

bool ConnectionEnds(SocketHandle socket, TcpEnds& ends) {
  struct sockaddr_in peer {};
  struct sockaddr_in own {};
  socklen_t size = sizeof peer;
  if (getpeername(socket, reinterpret_cast<struct sockaddr*>(&peer), &size) != 0) return false;
  if (peer.sin_family != AF_INET) return false;
  size = sizeof own;
  if (getsockname(socket, reinterpret_cast<struct sockaddr*>(&own), &size) != 0) return false;
  if (own.sin_family != AF_INET) return false;
  ends = {ntohl(own.sin_addr.s_addr), ntohs(own.sin_port), ntohl(peer.sin_addr.s_addr),
          ntohs(peer.sin_port)};
  return true;
}

TcpEnds Reversed(const TcpEnds& ends) {
  return {ends.RemoteAddress, ends.RemotePort, ends.LocalAddress, ends.LocalPort};
}

std::optional<uint32_t> OwnerFromTable(const TcpEnds& peer) {
  std::ifstream file(kTcpTable);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  return OwnerInTcpTable(text.str(), peer);
}

}  // namespace

DiagAnswer ReadDiagAnswer(std::string_view reply, uint32_t sequence, const TcpEnds& socket) {
  using Kind = DiagAnswer::Kind;
  std::size_t offset = 0;
  while (offset < reply.size() && reply.size() - offset >= sizeof(nlmsghdr)) {
    nlmsghdr header;
    std::memcpy(&header, reply.data() + offset, sizeof header);
    if (header.nlmsg_len < NLMSG_HDRLEN || header.nlmsg_len > reply.size() - offset) break;
    std::string_view body = reply.substr(offset + NLMSG_HDRLEN, header.nlmsg_len - NLMSG_HDRLEN);
    offset += NLMSG_ALIGN(header.nlmsg_len);
    if (header.nlmsg_seq != sequence) continue;
    if (header.nlmsg_type == NLMSG_ERROR) {
      nlmsgerr error;
      if (body.size() < sizeof error) break;
      std::memcpy(&error, body.data(), sizeof error);
      if (error.error == 0) continue;  // an acknowledgement, which carries no socket
      return {error.error == -ENOENT ? Kind::NoSuchSocket : Kind::Unusable, 0};
    }
    if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
    inet_diag_msg found;
    if (body.size() < sizeof found) break;
    std::memcpy(&found, body.data(), sizeof found);
    // Both ends: the kernel answers with a listener of the local end when the socket is gone.
    if (found.idiag_family != AF_INET || !SameEnds(found.id, socket)) return {Kind::NoOwner, 0};
    // No inode: no process holds the socket any more, and its uid reads 0.
    if (OwnedByNobody(found.idiag_state) || found.idiag_inode == 0) return {Kind::NoOwner, 0};
    return {Kind::Owner, found.idiag_uid};
  }
  return {};
}

std::optional<uint32_t> OwnerInTcpTable(const std::string& table, const TcpEnds& peer) {
  const std::string wantedLocal = TableEnd(peer.LocalAddress, peer.LocalPort);
  const std::string wantedRemote = TableEnd(peer.RemoteAddress, peer.RemotePort);
  std::istringstream rows(table);
  std::string row;
  std::getline(rows, row);  // the heading
  while (std::getline(rows, row)) {
    std::vector<std::string> columns = Columns(row);
    if (columns.size() <= kInodeColumn) continue;
    // Both ends: a socket closed by its process keeps its local end for a while, and another
    // process may bind that end again for a connection of its own.
    if (Upper(columns[kLocalColumn]) != wantedLocal) continue;
    if (Upper(columns[kRemoteColumn]) != wantedRemote) continue;
    unsigned long state = 0;
    unsigned long uid = 0;
    unsigned long inode = 0;
    if (!ParseWhole(columns[kStateColumn], 16, state)) continue;
    if (OwnedByNobody(state)) continue;
    // No inode: no process holds the socket any more, and its uid column reads 0.
    if (!ParseWhole(columns[kInodeColumn], 10, inode) || inode == 0) continue;
    if (!ParseWhole(columns[kUidColumn], 10, uid)) continue;
    return static_cast<uint32_t>(uid);
  }
  return std::nullopt;
}

bool PeerSocketOwner(SocketHandle socket, uint32_t& uid) {
  using Kind = DiagAnswer::Kind;
  TcpEnds own;
  if (!ConnectionEnds(socket, own)) return false;
  // The peer's socket: its local end is our remote end and the other way round.
  const TcpEnds peer = Reversed(own);
  DiagAnswer answer = AskDiagnostics(peer);
  // A kernel without the diagnostics says "unknown" to every lookup, our own socket's too.
  if (answer.What == Kind::NoSuchSocket && AskDiagnostics(own).What != Kind::Owner) {
    answer.What = Kind::Unusable;
  }
  std::optional<uint32_t> owner;
  if (answer.What == Kind::Owner) owner = answer.Uid;
  if (answer.What == Kind::Unusable) owner = OwnerFromTable(peer);
  if (!owner) return false;
  uid = *owner;
  return true;
}

uint32_t EffectiveUserId() { return static_cast<uint32_t>(geteuid()); }

}  // namespace platform
