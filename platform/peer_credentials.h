#pragma once
// Who is at the other end of a loopback TCP connection: the owner of the peer's socket, found
// in the kernel's table of TCP sockets (/proc/net/tcp) as the row whose ends are the
// connection's ends the other way round. Only meaningful for connections from this host.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/net.h"

namespace platform {

// The uid that owns the socket at the remote end of `socket`; false when the remote end
// cannot be read or no live socket of this host has that address (the peer is gone, or it
// is not on this host).
bool PeerSocketOwner(SocketHandle socket, uint32_t& uid);

// The two ends of one socket, addresses and ports in host order.
struct TcpEnds {
  uint32_t LocalAddress;
  uint16_t LocalPort;
  uint32_t RemoteAddress;
  uint16_t RemotePort;
};

// The owner of the socket with exactly these ends in the text of a /proc/net/tcp table. Rows
// of sockets that no process holds any more (time-wait, or closed and still finishing) or
// that only listen are passed over.
std::optional<uint32_t> OwnerInTcpTable(const std::string& table, const TcpEnds& socket);

// The daemon's effective user id.
uint32_t EffectiveUserId();

}  // namespace platform
