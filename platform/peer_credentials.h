#pragma once
// Who is at the other end of a loopback TCP connection: the owner of the peer's socket, the
// socket whose ends are the connection's ends the other way round. Only meaningful for
// connections from this host.
//
// The kernel's socket diagnostics (netlink) are asked for that one socket by its two ends, so
// a lookup costs the same however many sockets the host holds. Where they cannot be used the
// whole table of TCP sockets (/proc/net/tcp) is read instead, which costs O(sockets) per
// lookup. Either way both ends must match, and a socket that no process holds any more
// (time-wait, or closed and still finishing) names nobody: its uid would be stale or 0.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// What the socket diagnostics answered to the lookup of one socket by its ends.
struct DiagAnswer {
  enum class Kind {
    Owner,         // a socket with exactly these ends that a process holds: `Uid` owns it
    NoOwner,       // the socket found has other ends, only listens or no process holds it
    NoSuchSocket,  // refused as unknown, which is also the answer when no diagnostics exist
    Unusable,      // another refusal, or no answer that reads as one
  };
  Kind What = Kind::Unusable;
  uint32_t Uid = 0;
};

// Reads the netlink datagram that answered the lookup of `socket`'s ends sent with
// `sequence`.
DiagAnswer ReadDiagAnswer(std::string_view reply, uint32_t sequence, const TcpEnds& socket);

// The daemon's effective user id.
uint32_t EffectiveUserId();

}  // namespace platform
