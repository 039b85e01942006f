#include "runtime/tcp_socket.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "model/decimal.h"
#include "model/helpers.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace runtime {

namespace {

const char* const kUnknownAddress = "255.255.255.255";
constexpr int kReceiveSize = 8192;
constexpr int kDefaultConnectTimeoutMs = 20000;
// A Send's own deadline on platform::TickCount when it has none.
constexpr uint64_t kNoDeadline = UINT64_MAX;

// Most significant byte first, the order ParseIPv4 builds: 0xC0A80105 becomes 192.168.1.5.
std::string DottedAddress(uint32_t address) {
  return model::IntToStr(address >> 24) + "." + model::IntToStr((address >> 16) & 0xFF) + "." +
         model::IntToStr((address >> 8) & 0xFF) + "." + model::IntToStr(address & 0xFF);
}

}  // namespace

// ---- SocketRecord ----

SocketRecord::SocketRecord(bool listening) : Listening(listening) {}

SocketRecord::~SocketRecord() { Close(); }

// Takes HandleLock itself, and that mutex is not recursive, so neither this nor Poll or
// IsConnected may be called while holding it.
bool SocketRecord::Enumerate(unsigned& events) {
  events = 0;
  bool polled;
  {
    std::lock_guard<std::mutex> handle(HandleLock);
    polled = IsOpen ? platform::PollSocketEvents(SocketHandle, Listening, events)
                    : platform::Fail(platform::ErrorNotSocket);
  }
  // A poll that fails counts as the end of the connection, and so does polling a record with no
  // open descriptor.
  if (!polled) Closed = true;
  return polled;
}

// Only sets flags, never clears them: an event seen here stays latched until Receive, Accept or
// Install consumes it.
void SocketRecord::Poll() {
  unsigned events;
  if (!Enumerate(events)) return;
  if (events & platform::NetEventAccept) AcceptPending = true;
  if (events & platform::NetEventRead) Readable = true;
  if (events & platform::NetEventClose) Closed = true;
}

bool SocketRecord::IsConnected() {
  if (Closed) return false;
  Poll();
  return !Closed;
}

bool SocketRecord::IsConnectedAfterWait(bool bytesWaiting) {
  if (!bytesWaiting || Closed) return IsConnected();
  Readable = true;
  return true;
}

void SocketRecord::Close() {
  Closed = true;
  {
    // Wakes a Send waiting on the descriptor, which then lets SendLock go.
    std::lock_guard<std::mutex> handle(HandleLock);
    if (IsOpen) platform::ShutdownSocket(SocketHandle);
  }
  CloseUnwatched();
}

void SocketRecord::CloseUnwatched() {
  Closed = true;
  // The number of a closed descriptor is reused at once, so it is released only when no Send
  // can still be using it.
  std::lock_guard<std::recursive_mutex> sending(SendLock);
  std::lock_guard<std::mutex> handle(HandleLock);
  ReleaseLocked();
}

// Does without SendLock, which a blocked Send holds for its whole message; waiting for it here
// would defeat the purpose. The descriptor stays open and owned by the record until Close.
void SocketRecord::Shutdown() {
  std::lock_guard<std::mutex> handle(HandleLock);
  if (IsOpen) platform::ShutdownSocket(SocketHandle);
}

int SocketRecord::WaitHandle() const {
  std::lock_guard<std::mutex> handle(HandleLock);
  return IsOpen ? SocketHandle : -1;
}

// Takes ownership of the handle. The flags must be reset here because Closed is sticky: after a
// Close, IsConnected would go on answering false for the new descriptor.
void SocketRecord::Install(platform::SocketHandle handle) {
  std::lock_guard<std::recursive_mutex> sending(SendLock);
  std::lock_guard<std::mutex> lock(HandleLock);
  ReleaseLocked();
  SocketHandle = handle;
  IsOpen = true;
  AcceptPending = false;
  Readable = false;
  Closed = false;
}

// The caller holds both SendLock and HandleLock, since a Send uses SocketHandle under SendLock
// alone.
void SocketRecord::ReleaseLocked() {
  if (!IsOpen) return;
  platform::CloseSocket(SocketHandle);
  SocketHandle = platform::InvalidSocket;
  IsOpen = false;
}

// ---- TcpSocket ----

TcpSocket::TcpSocket()
    : SocketRecord(false), PeerAddressText(kUnknownAddress), LocalAddressText(kUnknownAddress) {}

TcpSocket::~TcpSocket() { Close(); }

TcpSocket::TcpSocket(TcpSocket&& source) : TcpSocket() { *this = source; }

TcpSocket& TcpSocket::operator=(TcpSocket&& source) { return *this = source; }

// Moves the connection although the source is a plain reference: the source ends up closed and
// owning nothing, so its destructor cannot close the descriptor now held here. SendTimeoutMs is
// not carried over.
TcpSocket& TcpSocket::operator=(TcpSocket& source) {
  if (&source == this) return *this;
  // Each scoped_lock takes its pair without deadlock, even if two threads assign in opposite
  // directions; the send locks come first, as in Close.
  std::scoped_lock sending(SendLock, source.SendLock);
  std::scoped_lock handles(HandleLock, source.HandleLock);
  ReleaseLocked();
  IsOpen = source.IsOpen;
  SocketHandle = source.SocketHandle;
  AcceptPending = source.AcceptPending.load();
  Closed = source.Closed.load();
  Readable = source.Readable.load();
  PeerAddressText = source.PeerAddressText;
  LocalAddressText = source.LocalAddressText;
  source.IsOpen = false;
  source.SocketHandle = platform::InvalidSocket;
  source.Closed = true;
  source.Readable = false;
  source.AcceptPending = false;
  return *this;
}

bool TcpSocket::Connect(uint16_t port, const std::string& host) {
  return Connect(port, host, kDefaultConnectTimeoutMs, -1);
}

bool TcpSocket::Connect(uint16_t port, const std::string& host, int timeoutMs,
                        int wakeDescriptor) {
  uint32_t address = 0;
  if (!platform::ResolveIPv4(host, address)) return false;
  Close();
  platform::SocketHandle handle = platform::CreateStreamSocket();
  if (handle == platform::InvalidSocket) return false;
  if (!platform::ConnectStream(handle, address, port, timeoutMs, wakeDescriptor)) {
    platform::CloseSocket(handle);
    return false;
  }
  return Adopt(handle);
}

bool TcpSocket::HasData() {
  if (!Readable) Poll();
  return Readable;
}

bool TcpSocket::Send(const std::string& text) {
  return Send(text.data(), static_cast<int>(text.size()));
}

bool TcpSocket::Send(const char* buffer, int length) {
  return SendUntil(buffer, length, kNoDeadline);
}

// A negative limit counts as 0. Even then the first send is tried, and the call fails only if it
// would have to wait.
bool TcpSocket::Send(const std::string& text, int withinMs) {
  uint64_t deadline = platform::TickCount() + static_cast<uint64_t>(std::max(withinMs, 0));
  return SendUntil(text.data(), static_cast<int>(text.size()), deadline);
}

// The deadline counts from before SendLock: a wait behind another thread's Send is a wait too.
bool TcpSocket::SendUntil(const char* buffer, int length, uint64_t deadline) {
  std::lock_guard<std::recursive_mutex> sending(SendLock);
  // No poll first: a send to a far end that has gone fails or is lost all the same, and the
  // owner's loop notices the close itself. SendLock keeps IsOpen stable.
  if (Closed || !IsOpen) return false;
  if (length < 0) return platform::Fail(platform::ErrorInvalidParameter);
  uint64_t lastProgress = platform::TickCount();
  int sent = 0;
  // do/while: an empty buffer still makes one send call.
  do {
    long n = platform::SendBytes(SocketHandle, buffer + sent, length - sent);
    if (n >= 0) {
      sent += static_cast<int>(n);
      lastProgress = platform::TickCount();
    } else if (platform::LastError() != platform::ErrorWouldBlock || !WaitForBufferSpace(lastProgress, deadline)) {
      return false;
    }
  } while (sent < length);
  return true;
}

bool TcpSocket::WaitForBufferSpace(uint64_t lastProgress, uint64_t deadline) {
  for (;;) {
    if (Closed) return false;
    // Without a bound the wait still ends: Close and Shutdown wake it, and so does the end of
    // the stream.
    int wait = -1;
    uint64_t now = platform::TickCount();
    int bound = SendTimeoutMs;
    if (bound > 0) {
      uint64_t stalled = now - lastProgress;
      if (stalled >= static_cast<uint64_t>(bound)) return platform::Fail(platform::ErrorTimedOut);
      wait = static_cast<int>(static_cast<uint64_t>(bound) - stalled);
    }
    if (deadline != kNoDeadline) {
      if (now >= deadline) return platform::Fail(platform::ErrorTimedOut);
      int left = static_cast<int>(std::min<uint64_t>(deadline - now, INT_MAX));
      // The nearer limit wins: with a bound of 5000, 1200 ms stalled and 2000 ms left to the
      // deadline, wait goes from 3800 to 2000. When it runs out, the next round reports the
      // timeout.
      wait = wait < 0 ? left : std::min(wait, left);
    }
    int ready = platform::WaitWritable(SocketHandle, wait);
    if (ready < 0) {
      Closed = true;
      return false;
    }
    // The wake may be the end of the stream or a Close; the poll latches either.
    if (!IsConnected()) return false;
    if (ready > 0) return true;
  }
}

// Zero or less is stored as 0, which WaitForBufferSpace takes as no stall limit.
void TcpSocket::SetSendTimeout(int ms) { SendTimeoutMs = ms > 0 ? ms : 0; }

bool TcpSocket::HoldPartialSegments(bool hold) {
  std::lock_guard<std::mutex> handle(HandleLock);
  return IsOpen && platform::SetCork(SocketHandle, hold);
}

std::string TcpSocket::Receive() {
  // The other Receive zero-fills the buffer.
  char buffer[kReceiveSize];
  int n = Receive(buffer, kReceiveSize);
  // The text ends at the first zero byte; bytes received after it are dropped.
  return std::string(buffer, std::find(buffer, buffer + n, '\0'));
}

// Returns 0 alike for an error, a closed socket and nothing received.
int TcpSocket::Receive(char* buffer, int length) {
  if (length <= 0) {
    Readable = false;
    return 0;
  }
  std::memset(buffer, 0, static_cast<size_t>(length));
  long n;
  {
    std::lock_guard<std::mutex> handle(HandleLock);
    n = IsOpen ? platform::ReceiveBytes(SocketHandle, buffer, length) : -1;
  }
  // Cleared even if more data is waiting; the next HasData polls again.
  Readable = false;
  return n > 0 ? static_cast<int>(n) : 0;
}

std::string TcpSocket::PeerAddress() const {
  std::lock_guard<std::mutex> handle(HandleLock);
  return PeerAddressText;
}

std::string TcpSocket::LocalAddress() const {
  std::lock_guard<std::mutex> handle(HandleLock);
  return LocalAddressText;
}

void TcpSocket::UpdatePeerAddress() { UpdateAddress(true); }

void TcpSocket::UpdateLocalAddress() { UpdateAddress(false); }

void TcpSocket::UpdateAddress(bool peer) {
  if (!IsConnected()) return;
  std::lock_guard<std::mutex> handle(HandleLock);
  UpdateAddressLocked(peer);
}

void TcpSocket::UpdateAddressLocked(bool peer) {
  uint32_t address = 0;
  bool known = IsOpen && (peer ? platform::PeerAddress(SocketHandle, address)
                               : platform::LocalAddress(SocketHandle, address));
  (peer ? PeerAddressText : LocalAddressText) = known ? DottedAddress(address) : kUnknownAddress;
}

bool TcpSocket::Attach(platform::SocketHandle handle) {
  if (handle != platform::InvalidSocket && !platform::MakeNonBlocking(handle)) {
    platform::CloseSocket(handle);
    handle = platform::InvalidSocket;
  }
  return Adopt(handle);
}

bool TcpSocket::Adopt(platform::SocketHandle handle) { return AdoptAccepted(handle, 0, 0); }

bool TcpSocket::AdoptAccepted(platform::SocketHandle handle, uint32_t peer, uint32_t local) {
  Close();
  if (handle == platform::InvalidSocket) return false;
  Install(handle);
  // One look at the connection for both addresses.
  if (IsConnected()) {
    std::lock_guard<std::mutex> lock(HandleLock);
    if (peer != 0) {
      PeerAddressText = DottedAddress(peer);
    } else {
      UpdateAddressLocked(true);
    }
    if (local != 0) {
      LocalAddressText = DottedAddress(local);
    } else {
      UpdateAddressLocked(false);
    }
  }
  return true;
}

// ---- ListenSocket ----

ListenSocket::ListenSocket(platform::Carries carries) : SocketRecord(true), Carried(carries) {}

ListenSocket::~ListenSocket() { Close(); }

bool ListenSocket::Listen(uint16_t port, const std::string& address) {
  uint32_t bindAddress = 0;
  if (!address.empty() && !ParseIPv4(address, bindAddress)) {
    return platform::Fail(platform::ErrorInvalidParameter);
  }
  Close();
  {
    std::lock_guard<std::mutex> lock(HandleLock);
    BoundAddress = bindAddress;
  }
  platform::SocketHandle handle = platform::CreateStreamSocket();
  if (handle == platform::InvalidSocket) return false;
  if (!platform::BindAndListen(handle, bindAddress, port)) {
    platform::CloseSocket(handle);
    return false;
  }
  Install(handle);
  return true;
}

bool ListenSocket::HasPendingAccept() {
  if (!AcceptPending) Poll();
  return AcceptPending;
}

TcpSocket& ListenSocket::Accept() {
  platform::SocketHandle accepted = platform::InvalidSocket;
  uint32_t peer = 0;
  uint32_t local = 0;
  {
    std::lock_guard<std::mutex> handle(HandleLock);
    if (IsOpen) {
      accepted = platform::AcceptConnection(SocketHandle, Carried, peer);
      local = BoundAddress;
    } else {
      platform::Fail(platform::ErrorNotSocket);
    }
  }
  LastTook = AcceptSlot.AdoptAccepted(accepted, peer, local);
  AcceptPending = false;
  return AcceptSlot;
}

uint16_t ListenSocket::LocalPort() {
  std::lock_guard<std::mutex> handle(HandleLock);
  uint16_t port = 0;
  if (!IsOpen || !platform::LocalPort(SocketHandle, port)) return 0;
  return port;
}

// ---- free functions ----

bool ParseIPv4(const std::string& text, uint32_t& address) {
  address = 0;
  uint32_t value = 0;
  unsigned next = 0;
  for (int i = 0; i < 4; ++i) {
    std::string token;
    next = model::SplitToken(text, next, token, '.', true);
    if (token.size() > 3) return false;
    if (!model::PassesZeroRule(token)) return false;
    int64_t byte = model::LeadingDecimal(token);
    if (byte < 0 || byte > 255) return false;
    value = value << 8 | static_cast<uint32_t>(byte);
  }
  address = value;
  return true;
}

bool StartWinsock() { return platform::NetStartup(); }

// Nothing to release: the process's sockets are the records' own.
void StopWinsock() {}

}  // namespace runtime
