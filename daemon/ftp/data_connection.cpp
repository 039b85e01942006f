// Opening the data connection, the division of the bandwidth limits, and the pacing of a
// download or upload to its share.

#include "ftp/data_connection.h"

#include <atomic>
#include <mutex>

#include "ftp/replies.h"
#include "ftp/transfer_thread.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/net.h"
#include "platform/wait.h"
#include "runtime/server.h"

namespace ftp {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using runtime::Session;

bool Stopping(Session& s) { return s.TransferStopRequested.load(); }

std::atomic<int> dataStallMs{kDataStallMs};

bool PassiveMode(Session& s) {
  // PORT and PASV are not refused while a transfer starts; what they set is read under the
  // lock they write it under.
  Lock sessions(s.Server->SessionsLock);
  return s.PassiveMode;
}

// Takes the connections waiting on the passive listener until one comes from the client's own
// address, which becomes the data connection; false when none did. No poll first: an accept
// that finds none says so itself.
bool TakeClientsConnection(Session& s, const std::string& client) {
  for (;;) {
    runtime::TcpSocket& accepted = s.PassiveSocket.Accept();
    if (!s.PassiveSocket.LastAcceptTook()) {
      // One that vanished before it was taken may have others behind it.
      if (platform::LastError() == platform::ErrorConnectionAborted) continue;
      return false;
    }
    if (accepted.SeenConnected() && accepted.PeerAddress() == client) {
      s.DataSocket = accepted;
      return true;
    }
    accepted.Close();
  }
}

// Waits for one of the client's connections on the passive listener; only one from the
// client's own address is taken.
bool AcceptPassive(Session& s) {
  std::uint64_t deadline = platform::TickCount() + kPassiveWindowMs;
  std::string client = s.ControlSocket.PeerAddress();
  for (;;) {
    if (Stopping(s)) return false;
    if (TakeClientsConnection(s, client)) return true;
    // An accept that failed otherwise than for want of a connection (no descriptor left) would
    // fail again at once, and the listener, still readable, would not let the wait below wait.
    if (platform::LastError() != platform::ErrorWouldBlock) return false;
    if (!s.PassiveSocket.IsConnected()) return false;
    std::uint64_t now = platform::TickCount();
    if (now >= deadline) return false;
    // A connection, the listener's close and the stop request all end the wait.
    platform::WaitReadable({s.PassiveSocket.WaitHandle(), s.TransferWake.Descriptor()},
                           static_cast<int>(deadline - now));
  }
}

// A non-blocking connect to the address and port that PORT named, bounded and stoppable.
bool ConnectActive(Session& s) {
  std::uint16_t port;
  std::string address;
  {
    Lock sessions(s.Server->SessionsLock);
    port = s.PortNumber;
    address = s.PortAddress;
  }
  return s.DataSocket.Connect(port, address, kActiveConnectMs, s.TransferWake.Descriptor());
}

std::uint32_t UserLimit(const Session& s, bool down) {
  if (s.User == nullptr) return 0;
  return static_cast<std::uint32_t>(down ? s.User->MaxDownSpeed : s.User->MaxUpSpeed);
}

// Under ModelLock.
void UpdateShareLocked(Session& s, bool down) {
  runtime::Server& server = *s.Server;
  auto limit = static_cast<std::uint32_t>(down ? server.Options.MaxDownSpeed
                                               : server.Options.MaxUpSpeed);
  auto share = [down](Session& t) -> std::atomic<std::uint32_t>& {
    return down ? t.DownShare : t.UpShare;
  };
  // Without a server limit a share is the user's own and no other session's changes.
  if (limit == 0) {
    share(s) = UserLimit(s, down);
    return;
  }
  Lock sessions(server.SessionsLock);
  std::uint32_t transferring = 0;
  for (Session& t : server.Sessions) {
    if (t.TransferState != runtime::TransferNone) ++transferring;
  }
  if (transferring == 0) return;
  std::uint32_t even = limit / transferring;
  share(s) = CappedShare(UserLimit(s, down), even);
  for (Session& t : server.Sessions) {
    if (t.TransferState != runtime::TransferNone) share(t) = CappedShare(UserLimit(t, down), even);
  }
}

// The wait step of the pacing ladder for the time left in the second: coarse while much is
// left, fine near its end. The last stretch sleeps 1 ms where a busy test would spin.
std::uint64_t ThrottleStep(std::uint64_t left) {
  if (left > 500) return 400;
  if (left > 250) return 200;
  if (left > 100) return 40;
  if (left > 50) return 10;
  return 1;
}

}  // namespace

std::uint32_t CappedShare(std::uint32_t userLimit, std::uint32_t even) {
  std::uint32_t capped = userLimit != 0 && userLimit < even ? userLimit : even;
  return capped == 0 ? 1 : capped;
}

DataResult SendAll(Session& s, const char* data, std::size_t length) {
  int fd = s.DataSocket.WaitHandle();
  if (fd < 0) return DataResult::Lost;
  std::size_t sent = 0;
  do {
    long n = platform::SendBytes(fd, data + sent, static_cast<long>(length - sent));
    if (n >= 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (platform::LastError() != platform::ErrorWouldBlock) return DataResult::Lost;
    if (Stopping(s)) return DataResult::Stopped;
    if (DataResult waited = WaitForRoom(s, fd); waited != DataResult::Done) return waited;
  } while (sent < length);
  return DataResult::Done;
}

void SetDataStallMsForTests(int ms) { dataStallMs = ms > 0 ? ms : kDataStallMs; }

DataResult WaitForRoom(Session& s, int socket) {
  int ready = platform::WaitWritable(socket, dataStallMs, s.TransferWake.Descriptor());
  if (Stopping(s)) return DataResult::Stopped;
  return ready > 0 ? DataResult::Done : DataResult::Lost;
}

DataResult WaitForData(Session& s) {
  int ready = platform::WaitReadable({s.DataSocket.WaitHandle(), s.TransferWake.Descriptor()},
                                     dataStallMs);
  if (Stopping(s)) return DataResult::Stopped;
  return ready > 0 ? DataResult::Done : DataResult::Lost;
}

bool SleepUnlessStopped(Session& s, std::uint64_t ms) {
  if (Stopping(s)) return false;
  // Only a stop signals the wake event.
  platform::WaitReadable({s.TransferWake.Descriptor()}, static_cast<int>(ms));
  return !Stopping(s);
}

bool TakeWaitingDataConnection(Session& s) {
  return PassiveMode(s) && TakeClientsConnection(s, s.ControlSocket.PeerAddress());
}

bool OpenDataConnection(Session& s) {
  bool passive = PassiveMode(s);
  bool opened = passive ? AcceptPassive(s) : ConnectActive(s);
  if (opened) return true;
  // A stop request takes the thread's own stop path: no reply, no event, no shares.
  if (s.TransferStopRequested) return false;
  if (FinalReply(s, 425, passive ? "No data connection came from the client."
                                  : "The client's data port did not answer.")) {
    TransferEnded(s);
  } else {
    CloseForStop(s);
  }
  return false;
}

void UpdateDownShare(Session& s) {
  Lock model(s.Server->ModelLock);
  UpdateShareLocked(s, true);
}

void UpdateUpShare(Session& s) {
  Lock model(s.Server->ModelLock);
  UpdateShareLocked(s, false);
}

void UpdateShares(Session& s) {
  Lock model(s.Server->ModelLock);
  UpdateShareLocked(s, true);
  UpdateShareLocked(s, false);
}

void TransferEnded(Session& s) {
  s.TransferState = runtime::TransferNone;
  PushEvent(s, "Transfer", "0");
  UpdateShares(s);
  s.IdleRestartRequested = true;
}

void Throttle(Session& s, ThrottleState& state, std::uint64_t length, std::uint32_t share) {
  if (share == 0) return;
  state.Budget -= static_cast<std::int64_t>(length);
  if (state.Budget > 0) return;
  for (;;) {
    std::uint64_t now = platform::TickCount();
    if (now + 15 >= state.Deadline) break;
    if (!SleepUnlessStopped(s, ThrottleStep(state.Deadline - now))) return;
  }
  state.Budget = static_cast<std::int64_t>(share) * 1024;
  state.Deadline = platform::TickCount() + 1000;
}

}  // namespace ftp
