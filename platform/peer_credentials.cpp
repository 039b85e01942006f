#include "platform/peer_credentials.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {

namespace {

constexpr const char* kTcpTable = "/proc/net/tcp";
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

}  // namespace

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
    if (state == kStateTimeWait || state == kStateListen || state == kStateNewSynReceived) {
      continue;
    }
    // No inode: no process holds the socket any more, and its uid column reads 0.
    if (!ParseWhole(columns[kInodeColumn], 10, inode) || inode == 0) continue;
    if (!ParseWhole(columns[kUidColumn], 10, uid)) continue;
    return static_cast<uint32_t>(uid);
  }
  return std::nullopt;
}

bool PeerSocketOwner(SocketHandle socket, uint32_t& uid) {
  struct sockaddr_in peer {};
  struct sockaddr_in own {};
  socklen_t size = sizeof peer;
  if (getpeername(socket, reinterpret_cast<struct sockaddr*>(&peer), &size) != 0) return false;
  if (peer.sin_family != AF_INET) return false;
  size = sizeof own;
  if (getsockname(socket, reinterpret_cast<struct sockaddr*>(&own), &size) != 0) return false;
  if (own.sin_family != AF_INET) return false;
  std::ifstream file(kTcpTable);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  // The peer's row: its local end is our remote end and the other way round.
  std::optional<uint32_t> owner =
      OwnerInTcpTable(text.str(), {ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port),
                                   ntohl(own.sin_addr.s_addr), ntohs(own.sin_port)});
  if (!owner) return false;
  uid = *owner;
  return true;
}

uint32_t EffectiveUserId() { return static_cast<uint32_t>(geteuid()); }

}  // namespace platform
