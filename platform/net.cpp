#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/clock.h"
#include "platform/errors.h"

namespace platform {

namespace {

// Values without a socket code of their own fall through to ErrorFromErrno, so a failure still
// gets a code from the general mapping.
long NetErrorFromErrno(int err) {
  // EWOULDBLOCK has the same value as EAGAIN here, so it cannot be its own case.
  if (err == EAGAIN || err == EWOULDBLOCK) return ErrorWouldBlock;
  switch (err) {
    case ENOTSOCK: return ErrorNotSocket;
    case EADDRINUSE: return ErrorAddressInUse;
    case EADDRNOTAVAIL: return ErrorAddressNotAvailable;
    case ENETUNREACH: return ErrorNetworkUnreachable;
    case ECONNABORTED: return ErrorConnectionAborted;
    case ECONNRESET: return ErrorConnectionReset;
    case ENOTCONN: return ErrorNotConnected;
    case EPIPE: return ErrorShutdown;
    case ETIMEDOUT: return ErrorTimedOut;
    case ECONNREFUSED: return ErrorConnectionRefused;
    case EHOSTUNREACH: return ErrorHostUnreachable;
    case ENOBUFS: return ErrorNotEnoughMemory;
    default: return ErrorFromErrno(err);
  }
}

bool FailNet(int err) { return Fail(NetErrorFromErrno(err)); }
// Reads errno at once, so it has to run directly after the failed call, before anything else can
// overwrite it.
bool FailNet() { return FailNet(errno); }

struct sockaddr_in ToSockaddr(uint32_t address, uint16_t port) {
  struct sockaddr_in sa {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

bool SocketName(SocketHandle socket, bool peer, struct sockaddr_in& sa) {
  socklen_t size = sizeof sa;
  auto* raw = reinterpret_cast<struct sockaddr*>(&sa);
  int rc = peer ? getpeername(socket, raw, &size) : getsockname(socket, raw, &size);
  if (rc != 0) return FailNet();
  // The callers read the result as an IPv4 address, so a socket of another family is refused here
  // rather than misread.
  if (sa.sin_family != AF_INET) return Fail(ErrorNotSupported);
  return true;
}

// The outcome of a connect that poll reported ready; false with the socket error.
bool FinishConnect(SocketHandle socket) {
  int err = 0;
  socklen_t size = sizeof err;
  // Reading SO_ERROR also clears it, so the outcome can be fetched only once per connect.
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &err, &size) != 0) return FailNet();
  return err == 0 || FailNet(err);
}

}  // namespace

long SendFile(SocketHandle socket, int fileDescriptor, uint64_t offset, uint64_t count) {
  // sendfile advances this local copy instead of the descriptor's own position; the caller has to
  // add the returned count to its offset.
  off_t position = static_cast<off_t>(offset);
  ssize_t n;
  do {
    n = sendfile(socket, fileDescriptor, &position, static_cast<size_t>(count));
  } while (n < 0 && errno == EINTR);
  if (n < 0) FailNet();
  return n;
}

bool NetStartup() {
  // sendfile takes no flag like MSG_NOSIGNAL, so SendFile relies on this setting to get EPIPE
  // instead of a fatal signal.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

SocketHandle CreateStreamSocket() {
  SocketHandle s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (s < 0) FailNet();
  return s < 0 ? InvalidSocket : s;
}

bool BindAndListen(SocketHandle socket, uint32_t address, uint16_t port) {
  int on = 1;
  // Has to come before bind, which is where the address conflict is checked.
  if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return FailNet();
  struct sockaddr_in sa = ToSockaddr(address, port);
  if (bind(socket, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0) return FailNet();
  if (listen(socket, SOMAXCONN) != 0) return FailNet();
  return true;
}

bool ConnectStream(SocketHandle socket, uint32_t address, uint16_t port, int timeoutMs,
                   int wakeDescriptor) {
  struct sockaddr_in sa = ToSockaddr(address, port);
  if (connect(socket, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) == 0) return true;
  // An interrupted connect goes on in the background just like a non-blocking one.
  if (errno != EINPROGRESS && errno != EINTR) return FailNet();

  // Made once, outside the loop, so that a poll restarted after a signal gets only the time left
  // and not the full time-out again.
  WaitBound bound(timeoutMs);
  struct pollfd fds[2] = {{socket, POLLOUT, 0}, {wakeDescriptor, POLLIN, 0}};
  nfds_t count = wakeDescriptor >= 0 ? 2 : 1;
  for (;;) {
    int ready = poll(fds, count, bound.RemainingMs());
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return FailNet();
    if (ready == 0) return Fail(ErrorTimedOut);
    // The wake descriptor is looked at first: if it fires together with the socket, the result is
    // ErrorInterrupted even when the connection was made.
    if (count == 2 && fds[1].revents != 0) return Fail(ErrorInterrupted);
    // poll also returns for a refused or failed connect, so readiness alone does not mean success.
    return FinishConnect(socket);
  }
}

SocketHandle AcceptConnection(SocketHandle listener, Carries carries, uint32_t& peer) {
  SocketHandle s;
  struct sockaddr_in sa {};
  socklen_t size;
  do {
    size = sizeof sa;
    s = accept4(listener, reinterpret_cast<struct sockaddr*>(&sa), &size,
                SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (s < 0 && errno == EINTR);
  if (s < 0) {
    FailNet();
    return InvalidSocket;
  }
  // The listeners are IPv4 ones: nothing else can arrive.
  peer = ntohl(sa.sin_addr.s_addr);
  // Telnet urgent data (the client's interrupt before ABOR) stays in the command stream.
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
  // Without this the 226 after a 150 waits for the client's delayed acknowledgement. A data
  // connection keeps the delay: each sendfile chunk would otherwise end in a short segment.
  if (carries == Carries::Replies) setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return s;
}

bool SetCork(SocketHandle socket, bool on) {
  int value = on ? 1 : 0;
  if (setsockopt(socket, IPPROTO_TCP, TCP_CORK, &value, sizeof value) != 0) return FailNet();
  return true;
}

bool MakeNonBlocking(SocketHandle socket) {
  // The present flags are read first so that setting O_NONBLOCK keeps the others.
  int flags = fcntl(socket, F_GETFL);
  if (flags < 0) return FailNet();
  if (fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return FailNet();
  return true;
}

long SendBytes(SocketHandle socket, const char* data, long length) {
  ssize_t n;
  do {
    // May take fewer bytes than asked: 3000 of 8000, say, returns 3000 and the caller sends the
    // remaining 5000. EINTR is reported only when nothing was taken, so the retry sends no byte
    // twice.
    n = send(socket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) FailNet();
  return n;
}

long ReceiveBytes(SocketHandle socket, char* buffer, long length) {
  ssize_t n;
  do {
    n = recv(socket, buffer, static_cast<size_t>(length), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) FailNet();
  return n;
}

void ShutdownSocket(SocketHandle socket) {
  // The descriptor number stays taken until CloseSocket, so a thread still waiting on it cannot
  // meet an unrelated file that reused the number.
  if (socket >= 0) shutdown(socket, SHUT_RDWR);
}

void CloseSocket(SocketHandle socket) {
  if (socket >= 0) close(socket);
}

bool PeerAddress(SocketHandle socket, uint32_t& address) {
  struct sockaddr_in sa {};
  if (!SocketName(socket, true, sa)) return false;
  address = ntohl(sa.sin_addr.s_addr);
  return true;
}

bool LocalAddress(SocketHandle socket, uint32_t& address) {
  struct sockaddr_in sa {};
  if (!SocketName(socket, false, sa)) return false;
  address = ntohl(sa.sin_addr.s_addr);
  return true;
}

bool LocalPort(SocketHandle socket, uint16_t& port) {
  struct sockaddr_in sa {};
  if (!SocketName(socket, false, sa)) return false;
  port = ntohs(sa.sin_port);
  return true;
}

bool ResolveIPv4(const std::string& host, uint32_t& address) {
  struct addrinfo hints {};
  hints.ai_family = AF_INET;
  // Without a socket type the resolver would list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) {
    return Fail(ErrorHostNotFound);
  }
  // The hints admit only AF_INET, which makes this cast valid; the address is copied out before
  // the list is freed.
  address = ntohl(reinterpret_cast<struct sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(list);
  return true;
}

bool PollSocketEvents(SocketHandle socket, bool listening, unsigned& events) {
  events = 0;
  if (socket < 0) return Fail(ErrorNotSocket);
  struct pollfd fd = {socket, POLLIN | POLLRDHUP, 0};
  int ready;
  do {
    ready = poll(&fd, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return FailNet();
  if (fd.revents & POLLNVAL) return Fail(ErrorNotSocket);
  // Does not return yet, because unread bytes may precede the end: a peer that sends 10 bytes and
  // closes gives NetEventClose | NetEventRead, 32 + 1 = 33.
  if (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) events |= NetEventClose;
  if (!(fd.revents & POLLIN)) return true;
  if (listening) {
    events |= NetEventAccept;
    return true;
  }
  // A readable stream may only be at its end; only waiting bytes count as a read event.
  int waiting = 0;
  if (ioctl(socket, FIONREAD, &waiting) == 0 && waiting > 0) events |= NetEventRead;
  return true;
}

int WaitWritable(SocketHandle socket, int timeoutMs, int wakeDescriptor) {
  // POLLRDHUP ends the wait when the peer closes its sending side, even while the send buffer is
  // still full.
  struct pollfd fds[2] = {{socket, POLLOUT | POLLRDHUP, 0}, {wakeDescriptor, POLLIN, 0}};
  nfds_t count = wakeDescriptor >= 0 ? 2 : 1;
  WaitBound bound(timeoutMs);
  for (;;) {
    int ready = poll(fds, count, bound.RemainingMs());
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      FailNet();
      return -1;
    }
    // poll counts an invalid descriptor as ready, so it has to be sorted out before a positive
    // count is returned as success.
    if (ready > 0 && (fds[0].revents & POLLNVAL)) {
      Fail(ErrorNotSocket);
      return -1;
    }
    return ready > 0 ? 1 : 0;
  }
}

}  // namespace platform
