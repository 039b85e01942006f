#pragma once
// TCP over IPv4 for the socket classes: non-blocking stream sockets, one-shot event polls and
// bounded waits. Addresses are 32-bit numbers in host order (127.0.0.1 is 0x7F000001).
// Failures set the last error (platform/errors.h) with the socket codes below.

#include <cstdint>
#include <string>

namespace platform {

using SocketHandle = int;
constexpr SocketHandle InvalidSocket = -1;

// Socket error codes, numbered as administrators know them from the daemon's log lines.
enum : long {
  ErrorInterrupted = 10004,  // a wait was abandoned because its wake descriptor fired
  ErrorWouldBlock = 10035,   // the call would have to wait (no data, buffers full)
  ErrorNotSocket = 10038,
  ErrorAddressInUse = 10048,
  ErrorAddressNotAvailable = 10049,
  ErrorNetworkUnreachable = 10051,
  ErrorConnectionAborted = 10053,
  ErrorConnectionReset = 10054,
  ErrorNotConnected = 10057,
  ErrorShutdown = 10058,  // the sending side was shut down, or the peer is gone
  ErrorTimedOut = 10060,
  ErrorConnectionRefused = 10061,
  ErrorHostUnreachable = 10065,
  ErrorHostNotFound = 11001,
};

// Bits of one event poll.
enum : unsigned {
  NetEventRead = 1,     // bytes are waiting to be received
  NetEventAccept = 8,   // a listener has a connection to accept
  NetEventClose = 32,   // the stream ended (orderly close, reset, error or own shutdown)
};

// Makes sending to a vanished peer an error instead of the end of the process. Always true.
bool NetStartup();

// A new non-blocking, close-on-exec IPv4 stream socket, or InvalidSocket.
SocketHandle CreateStreamSocket();

// Binds (with address reuse, so a restarted server rebinds at once) and listens with the
// largest backlog. `address` 0 means every local address.
bool BindAndListen(SocketHandle socket, uint32_t address, uint16_t port);

// Connects the non-blocking socket. Gives up after `timeoutMs` (negative: no bound) with
// ErrorTimedOut, or with ErrorInterrupted as soon as `wakeDescriptor` (when >= 0) is readable.
bool ConnectStream(SocketHandle socket, uint32_t address, uint16_t port, int timeoutMs,
                   int wakeDescriptor);

// What a connection carries. Replies are short lines that go out at once, each write its own
// segment. Bulk data is written in large pieces: a short rest waits while earlier data is
// unacknowledged, to join what follows it.
enum class Carries { Replies, Bulk };

// Accepts one pending connection as a non-blocking socket with urgent data kept in line, and
// gives its peer's address; InvalidSocket when none is pending (ErrorWouldBlock) or on failure.
SocketHandle AcceptConnection(SocketHandle listener, Carries carries, uint32_t& peer);

// While on, the stack sends only whole segments (a short rest waits for more data, at most a
// fraction of a second); turning it off sends what waits at once.
bool SetCork(SocketHandle socket, bool on);

// Puts a socket taken over from elsewhere into non-blocking mode; false for a bad handle.
bool MakeNonBlocking(SocketHandle socket);

// One send / receive call. Returns the count moved, or -1 with the last error set
// (ErrorWouldBlock when it would have to wait). A receive returns 0 at the peer's orderly close.
long SendBytes(SocketHandle socket, const char* data, long length);
long ReceiveBytes(SocketHandle socket, char* buffer, long length);

// Ends both directions without releasing the descriptor; wakes every wait on it.
void ShutdownSocket(SocketHandle socket);
void CloseSocket(SocketHandle socket);

bool PeerAddress(SocketHandle socket, uint32_t& address);
bool LocalAddress(SocketHandle socket, uint32_t& address);
bool LocalPort(SocketHandle socket, uint16_t& port);

// The first IPv4 address of a host name or dotted address.
bool ResolveIPv4(const std::string& host, uint32_t& address);

// One poll without waiting; fills `events` with NetEvent bits. On a listener a readable
// socket means NetEventAccept. False when the socket cannot be polled.
bool PollSocketEvents(SocketHandle socket, bool listening, unsigned& events);

// Waits until the socket can take more bytes, its stream ends, `wakeDescriptor` (when >= 0)
// is readable, or `timeoutMs` passed. Returns 1 when ready (a send will tell which, the
// caller looks at what its wake event stands for), 0 after the time-out, -1 on failure.
int WaitWritable(SocketHandle socket, int timeoutMs, int wakeDescriptor = -1);

// sendfile(2): up to `count` bytes of the file from `offset` (the file position is left
// alone) to the socket. The count moved (0 at the end of the file), or -1 with the last error
// (ErrorWouldBlock when the socket buffer is full).
long SendFile(SocketHandle socket, int fileDescriptor, uint64_t offset, uint64_t count);

}  // namespace platform
