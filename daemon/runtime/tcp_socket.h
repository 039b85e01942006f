#pragma once
// Every TCP endpoint of the daemon: `TcpSocket` for a connection, `ListenSocket` for a
// listening port. Nothing here blocks on the network except a connect (bounded) and a Send
// that waits for buffer space (woken by Close or Shutdown from any thread). Polls record what
// they saw in three latches that only the consuming operation clears:
//   AcceptPending  a listener has a connection to accept
//   Closed         the stream ended, a poll failed, or the record was closed (or never opened)
//   Readable       bytes are waiting; after an end of stream they are still delivered
// One thread owns a record; any thread may Send on it, Close it or Shut it down.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/net.h"

namespace runtime {

// What a connection and a listener share: the descriptor, the latches and their polling.
class SocketRecord {
 public:
  SocketRecord(const SocketRecord&) = delete;
  SocketRecord& operator=(const SocketRecord&) = delete;

  // Polls into the latches; true while `Closed` is false. Never polls once `Closed` is set.
  bool IsConnected();
  // As IsConnected, where a wait has just reported the descriptor: bytes waiting without a
  // close (`bytesWaiting`) are what a poll would find, so none is made.
  bool IsConnectedAfterWait(bool bytesWaiting);
  // As IsConnected without a poll, where one has just been made (ListenSocket::Accept polls
  // the connection it takes): `Closed` as the last poll latched it.
  bool SeenConnected() const { return !Closed; }
  // Marks the record closed at once, wakes a Send in progress, then releases the descriptor
  // after that Send has let it go. Closing a record that owns nothing only marks it closed.
  void Close();
  // As Close, by the one thread that uses the record, where no other thread can be sending on
  // it or waiting on its descriptor: with nothing to wake, the descriptor is only released; the
  // close ends the connection as the shutdown would have.
  void CloseUnwatched();
  // Ends both directions but keeps the descriptor: wakes a Send or the peer from any thread.
  void Shutdown();
  // The descriptor to wait on (platform::WaitReadable) or -1; ask again before every wait.
  int WaitHandle() const;

 protected:
  explicit SocketRecord(bool listening);
  ~SocketRecord();

  // One poll; a failure latches `Closed`.
  bool Enumerate(unsigned& events);
  // One poll into the latches: only set here, cleared by what consumes them.
  void Poll();
  // Takes over `handle` as the record's open descriptor, releasing the one it had.
  void Install(platform::SocketHandle handle);
  // Closes the owned descriptor; the caller holds SendLock and HandleLock.
  void ReleaseLocked();

  std::atomic<bool> AcceptPending{false};
  std::atomic<bool> Closed{true};
  std::atomic<bool> Readable{false};
  // Both change only under SendLock and HandleLock, so either lock makes them stable.
  bool IsOpen = false;
  platform::SocketHandle SocketHandle = platform::InvalidSocket;
  // Short holds only (polls, receives, releases); never held while waiting.
  mutable std::mutex HandleLock;
  // Held by Send for the whole call; taken before HandleLock, never after it.
  std::recursive_mutex SendLock;

 private:
  const bool Listening;
};

class TcpSocket : public SocketRecord {
 public:
  TcpSocket();
  ~TcpSocket();
  TcpSocket(TcpSocket&& source);
  // Hands the connection over: this record releases its own and takes the source's; the
  // source is left owning nothing (closed). The send time-out stays this record's own.
  TcpSocket& operator=(TcpSocket& source);
  TcpSocket& operator=(TcpSocket&& source);

  // Closes the current connection, then connects. The short form waits at most 20 s; the long
  // form at most `timeoutMs` (negative: no bound) and gives up once `wakeDescriptor` (>= 0)
  // is readable.
  bool Connect(uint16_t port, const std::string& host);
  bool Connect(uint16_t port, const std::string& host, int timeoutMs, int wakeDescriptor);

  // `Readable`, polling first when it is not set (also after the end of the stream).
  bool HasData();

  // Sends every byte; false when the connection is known closed (nothing sent), on an error,
  // when the record is closed or the stream ends while waiting for buffer space, or after the
  // send time-out (part of the bytes may have gone out in those cases).
  bool Send(const std::string& text);
  bool Send(const char* buffer, int length);
  // As Send, and gives up (ErrorTimedOut) once it has waited for buffer space `withinMs` in
  // all, however many bytes went out meanwhile: a peer that reads a byte now and then cannot
  // stretch it. 0 never waits.
  bool Send(const std::string& text, int withinMs);
  // Bounds how long a Send may go without any byte going out (0: no bound, the default).
  void SetSendTimeout(int ms);
  // Holds back the short segment that would end every send (true) until released (false):
  // a download sent in chunks, or a listing sent a line at a time, then goes out in whole
  // segments only.
  bool HoldPartialSegments(bool hold);

  // One receive of up to 8192 bytes, cut at the first zero byte; empty for no data, an error
  // or the end of the stream. Clears `Readable`.
  std::string Receive();
  // One receive of up to `length` bytes into the zero-filled buffer; the count, 0 for no data,
  // an error or the end of the stream. Clears `Readable`.
  int Receive(char* buffer, int length);

  // Dotted IPv4 texts, "255.255.255.255" when unknown.
  std::string PeerAddress() const;
  std::string LocalAddress() const;
  // Refresh the texts when the connection is up; they stay as they were otherwise.
  void UpdatePeerAddress();
  void UpdateLocalAddress();

  // Takes over an accepted socket; false (and the record closed) for an invalid handle.
  bool Attach(platform::SocketHandle handle);
  // As Attach for a socket that the platform made non-blocking (accepted or created here).
  bool Adopt(platform::SocketHandle handle);
  // As Adopt for an accepted socket whose addresses the accept gave; an address given as 0
  // (`local` where the listener took every local address) is asked for.
  bool AdoptAccepted(platform::SocketHandle handle, uint32_t peer, uint32_t local);

 private:
  bool SendUntil(const char* buffer, int length, uint64_t deadline);
  bool WaitForBufferSpace(uint64_t lastProgress, uint64_t deadline);
  void UpdateAddress(bool peer);
  void UpdateAddressLocked(bool peer);

  // Guarded by HandleLock.
  std::string PeerAddressText;
  std::string LocalAddressText;
  std::atomic<int> SendTimeoutMs{0};
};

class ListenSocket : public SocketRecord {
 public:
  explicit ListenSocket(platform::Carries carries = platform::Carries::Replies);
  ~ListenSocket();

  // Closes the current listener, then listens on `port` at `address` (empty: every local
  // address). A text that ParseIPv4 refuses fails before anything is closed.
  bool Listen(uint16_t port, const std::string& address);
  // `AcceptPending`, polling first when it is not set.
  bool HasPendingAccept();
  // Accepts one connection into the accept slot and returns the slot; the caller takes the
  // connection over by assignment. A connection that vanished leaves the slot closed. Where
  // none is pending, the slot is left closed and LastAcceptTook says so (ErrorWouldBlock).
  TcpSocket& Accept();
  // Whether the last Accept took a connection; when not, platform::LastError says why.
  bool LastAcceptTook() const { return LastTook; }
  // The bound port (useful after listening on port 0), 0 when not listening.
  uint16_t LocalPort();

 private:
  const platform::Carries Carried;
  TcpSocket AcceptSlot;
  bool LastTook = false;  // the listening thread's own
  // The address listened on, 0 for every local one: what an accepted connection's local
  // address is when it is not 0. Changes only while no descriptor is open, under HandleLock.
  uint32_t BoundAddress = 0;
};

// Dotted IPv4 text to a host-order address: four '.'-separated tokens of at most three
// characters, each read as a leading decimal number from 0 to 255; "0" is the only token that
// may be 0. Whatever follows the fourth token is ignored. The address is 0 on failure.
bool ParseIPv4(const std::string& text, uint32_t& address);

// Prepares the process for networking before the first socket; true when it can go on.
bool StartWinsock();
void StopWinsock();

}  // namespace runtime
