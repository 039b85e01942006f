#include "ftp/connection_thread.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <list>
#include <mutex>

#include "ftp/commands.h"
#include "ftp/control_input.h"
#include "ftp/data_connection.h"
#include "ftp/login_commands.h"
#include "ftp/replies.h"
#include "ftp/transfer_thread.h"
#include "model/helpers.h"
#include "model/ip_access.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/wait.h"
#include "runtime/server.h"

namespace ftp {

namespace {

using runtime::Session;
using Lock = std::lock_guard<std::recursive_mutex>;

std::atomic<std::uint64_t> clockShift{0};
std::atomic<std::uint64_t> minuteMs{60000};

// The longest period the time limits have ever accepted.
constexpr std::uint64_t kLongestTimerMs = 0x7FFFFFFF;
// A reply that waits longer for room than this holds a thread for a client that reads nothing.
constexpr std::uint64_t kLongestReplyWaitMs = 60000;
// The loop's own period while it has something to watch besides the socket.
constexpr int kPassPeriodMs = 2;
// One receive's worth of control input.
constexpr int kReceiveBytes = 8192;
// Bounds each wait for the Disconnect call of the thread that took the Session out.
constexpr int kRequestRecheckMs = 1000;
// Once this many connections ran at once, the last of them to end hands the free memory back.
constexpr int kConnectionsWorthATrim = 64;

// Connection threads of the whole process, and the most that ran at once since the last trim.
std::atomic<int> liveConnections{0};
std::atomic<int> peakConnections{0};

void ConnectionBegins() {
  int live = ++liveConnections;
  int peak = peakConnections.load();
  while (live > peak && !peakConnections.compare_exchange_weak(peak, live)) {
  }
}

// True for the last of many connections at once to end. Their threads allocated from arenas
// of their own; what they freed stays resident until trimmed, so an idle daemon kept four
// times its size after a few thousand connections.
bool LastOfManyEnds() {
  if (--liveConnections != 0) return false;
  return peakConnections.exchange(0) >= kConnectionsWorthATrim;
}

bool Due(std::uint64_t deadline, std::uint64_t now) { return deadline != 0 && now >= deadline; }

// The nearer of a wait bound (-1: none) and the time left until `deadline` (0: none).
int NearerBound(int bound, std::uint64_t deadline) {
  if (deadline == 0) return bound;
  std::uint64_t now = SessionClock();
  std::uint64_t left = deadline > now ? deadline - now : 0;
  int ms = static_cast<int>(std::min<std::uint64_t>(left, INT_MAX));
  return bound < 0 ? ms : std::min(bound, ms);
}

// Null when the client may be served; otherwise the 421 text that refuses it.
const char* AdmissionRefusal(Session& s, const std::string& address) {
  runtime::Server& server = *s.Server;
  Lock model(server.ModelLock);
  {
    Lock sessions(server.SessionsLock);
    auto maxUsers = static_cast<std::uint32_t>(server.Options.MaxUsers);
    if (maxUsers != 0 && server.Sessions.size() > maxUsers) return "Connections limit exceeded. ";
  }
  if (server.Options.Offline) return "Service is going down. ";
  if (model::CheckIPAccess(server.IPAccess, address) <= 0) {
    return "Access to this server is denied. ";
  }
  return nullptr;
}

class CommandLoop {
 public:
  explicit CommandLoop(Session& session) : s_(session) {}

  void Run() {
    for (;;) {
      bool progressed = false;
      if (!Pass(progressed)) return;
      Wait(progressed);
    }
  }

 private:
  // One pass; false when the connection is to end.
  bool Pass(bool& progressed) {
    // An event the wait did not report stays readable: the next wait reports it at once.
    woken_ = wakeReported_ && s_.Wake.Reset();
    if (s_.DisconnectRequested) return false;
    std::uint64_t now = SessionClock();
    if (Due(s_.SessionTimer, now) || Due(s_.IdleTimer, now)) {
      Reply(s_, 421, "Time limit exceeded. ");
      return false;
    }
    if (s_.IdleRestartRequested.exchange(false)) ArmIdle(false);
    if (!s_.ControlSocket.IsConnectedAfterWait(bytesReported_)) return false;
    if (s_.CloseAfterTransfer && s_.TransferState == runtime::TransferNone) {
      Reply(s_, 421, "");
      s_.ControlSocket.Close();
      return false;
    }
    // Pipelined lines are served first, so what is kept stays bounded.
    if (!input_.Ready() && s_.ControlSocket.HasData()) {
      Receive();
      progressed = true;
    }
    std::string line;
    switch (input_.Take(line)) {
      case ControlInput::Next::Line:
        progressed = true;
        ServeLine(line);
        // A transfer that ended within the command (on this thread) asks for the countdown.
        if (s_.IdleRestartRequested.exchange(false)) ArmIdle(false);
        break;
      case ControlInput::Next::Overflow:
        progressed = true;
        Reply(s_, 500, "");
        break;
      case ControlInput::Next::Nothing:
        break;
    }
    return true;
  }

  // Counted, not cut at the first zero byte: the input drops zero bytes and keeps the rest.
  void Receive() {
    char buffer[kReceiveBytes];
    int received = s_.ControlSocket.Receive(buffer, kReceiveBytes);
    input_.Append(std::string(buffer, static_cast<std::size_t>(received)));
  }

  void ServeLine(const std::string& line) {
    CommandLine parsed;
    if (!SplitCommandLine(line, parsed)) {
      Reply(s_, 500, "");
      return;
    }
    ArmIdle(true);
    std::string word = AsciiUpper(parsed.Word);
    std::string shown = HidesArgument(parsed) ? "" : parsed.Argument;
    s_.Server->Options.Log->Write(s_.Id, runtime::LogCommands, word + " " + shown);
    std::string previous;
    {
      Lock sessions(s_.Server->SessionsLock);
      previous = s_.LastCommand;
      s_.LastCommand = word;
      s_.LastArgument = shown;
    }
    PushEvent(s_, "LastCmd", word + " " + shown);
    // The command's checks and its open walk its path once.
    platform::DirectoryReuse walkOnce;
    Dispatch(s_, word, parsed.Argument, previous);
  }

  // The idle countdown starts again; a command does not start it while a transfer runs.
  void ArmIdle(bool onlyWithoutTransfer) {
    s_.IdleTimer = 0;
    if (!s_.LoggedIn) return;
    if (onlyWithoutTransfer && s_.TransferState != runtime::TransferNone) return;
    std::int32_t minutes;
    {
      Lock model(s_.Server->ModelLock);
      minutes = s_.User != nullptr ? s_.User->IdleTimeOut : 0;
    }
    s_.IdleTimer = DeadlineAfterMinutes(minutes);
  }

  // Until the socket or the wake event has something, a deadline falls due, or, with work
  // pending, the loop's period has passed. An idle connection does not wake at all, nor does
  // one whose transfer runs: the transfer thread signals the wake event when it ends.
  void Wait(bool progressed) {
    bool lineWaiting = input_.Ready();
    // A socket reported ready that gave nothing is left out once, so the loop cannot spin.
    // A wake (the end of a transfer) is no stalled socket: it must not hold back the command
    // that follows it by a period.
    bool stalled = lastWaitReady_ && !progressed && !woken_;
    int bound = lineWaiting || stalled ? kPassPeriodMs : -1;
    bound = NearerBound(bound, s_.SessionTimer);
    bound = NearerBound(bound, s_.IdleTimer);
    int socket = lineWaiting || stalled ? -1 : s_.ControlSocket.WaitHandle();
    // A connection closed during the pass (QUIT) ends at the next one, without waiting.
    if (socket < 0 && !lineWaiting && !stalled) bound = 0;
    unsigned ready = 0;
    unsigned ended = 0;
    lastWaitReady_ =
        platform::WaitReadable({socket, s_.Wake.Descriptor()}, bound, ready, ended) > 0;
    wakeReported_ = (ready & 2u) != 0;
    bytesReported_ = (ready & 1u) != 0 && (ended & 1u) == 0;
  }

  Session& s_;
  ControlInput input_;
  bool lastWaitReady_ = false;
  bool woken_ = false;
  bool wakeReported_ = true;  // the first pass looks
  // The wait saw bytes on the control connection and no close: the pass need not look again.
  bool bytesReported_ = false;
};

// Out of Sessions the session no longer counts: the transfers still running take up the part
// of the limits its stopped transfer had. Its user is still held for the division.
void EndShares(Session& s) {
  if (s.TransferState == runtime::TransferNone) return;
  s.TransferState = runtime::TransferNone;
  UpdateShares(s);
}

// The connection ended by itself: this thread owns the Session, taken out of Sessions.
void EndByItself(Session& s) {
  runtime::Server& server = *s.Server;
  s.StopTransfer();
  if (s.TransferHandle.IsOpen()) s.TransferHandle.Close();
  EndShares(s);
  bool wasLoggedIn = s.LoggedIn;
  ReleaseHeldUser(s);
  server.Options.Log->Write(s.Id, runtime::LogGeneral, "Client disconnected.");
  if (wasLoggedIn) server.ServerWake.Signal();
  PushEvent(s, "Del");
  s.ControlSocket.Close();
  s.DataSocket.Close();
  s.PassiveSocket.Close();
  s.SessionTimer = 0;
  s.IdleTimer = 0;
  s.ConnThreadRunning = false;
}

// Another thread took the Session out and calls (or is about to call) Disconnect: end the
// connection on the wire in its order, then tell that thread, which destroys the Session.
void EndOnRequest(Session& s) {
  for (;;) {
    s.Wake.Reset();
    if (s.DisconnectRequested) break;
    platform::WaitReadable({s.Wake.Descriptor()}, kRequestRecheckMs);
  }
  std::string text;
  {
    std::lock_guard<std::mutex> lock(s.EndLock);
    text = s.DisconnectText;
  }
  PushEvent(s, "Del");
  // Like ABOR: a transfer that had not answered yet gets the 426 alone, never a 226 of its
  // own beside it.
  const bool transferRan = s.TransferState != runtime::TransferNone;
  if (TakeLastWordAndStop(s) && transferRan) Reply(s, 426, "");
  s.StopTransfer();
  if (s.TransferHandle.IsOpen()) s.TransferHandle.Close();
  EndShares(s);
  bool wasLoggedIn = s.LoggedIn;
  ReleaseHeldUser(s);
  s.DataSocket.Close();
  s.PassiveSocket.Close();
  if (s.ControlSocket.IsConnected()) Reply(s, 421, text);
  s.ControlSocket.Close();
  s.SessionTimer = 0;
  s.IdleTimer = 0;
  if (wasLoggedIn) s.Server->ServerWake.Signal();
  s.ConnThreadRunning = false;
  {
    std::lock_guard<std::mutex> lock(s.EndLock);
    s.ConnThreadEnded = true;
  }
  s.EndSignal.notify_all();
}

void EndConnection(Session& s) {
  runtime::Server& server = *s.Server;
  // Whoever takes the Session out of Sessions first owns its end.
  std::list<Session> own;
  {
    Lock sessions(server.SessionsLock);
    auto place = std::find_if(server.Sessions.begin(), server.Sessions.end(),
                              [&](const Session& listed) { return &listed == &s; });
    if (place != server.Sessions.end()) own.splice(own.end(), server.Sessions, place);
  }
  if (own.empty()) {
    EndOnRequest(s);
    return;
  }
  EndByItself(s);
  // `own` destroys the Session here; its thread object lets this thread go.
}

}  // namespace

std::uint64_t SessionClock() { return platform::TickCount() + clockShift.load(); }

void SetSessionClockShiftForTests(std::uint64_t ms) { clockShift = ms; }

std::uint64_t DeadlineAfterMinutes(std::int32_t minutes) {
  if (minutes == 0) return 0;
  std::uint64_t ms = static_cast<std::uint64_t>(static_cast<std::uint32_t>(minutes)) * minuteMs;
  return SessionClock() + std::min(ms, kLongestTimerMs);
}

void SetMinuteForTests(std::uint64_t ms) { minuteMs = ms != 0 ? ms : 60000; }

int ReplyWaitMs(const runtime::Session& session) {
  std::uint64_t now = SessionClock();
  std::uint64_t wait = kLongestReplyWaitMs;
  for (std::uint64_t deadline : {session.SessionTimer.load(), session.IdleTimer.load()}) {
    if (deadline != 0) wait = std::min(wait, deadline > now ? deadline - now : 0);
  }
  return static_cast<int>(wait);
}

void Serve(Session& s) {
  std::string address = s.ControlSocket.PeerAddress();
  s.Server->Options.Log->Write(s.Id, runtime::LogGeneral, "New client IP: " + address);
  if (const char* refusal = AdmissionRefusal(s, address)) {
    Reply(s, 421, refusal);
    s.ControlSocket.Close();
    return;
  }
  Reply(s, 220, "");
  std::int32_t minutes;
  {
    std::lock_guard<std::recursive_mutex> model(s.Server->ModelLock);
    minutes = s.Server->Options.SessionTimeOut;
  }
  s.SessionTimer = DeadlineAfterMinutes(minutes);
  PushEvent(s, "New");
  PushEvent(s, "IPAddress", address);
  CommandLoop(s).Run();
}

void SessionThread(Session* session) {
  runtime::Server& server = *session->Server;
  ConnectionBegins();
  ++server.ConnectionThreads;
  session->ConnThreadRunning = true;
  // A command whose work throws ends this one connection, which then takes its usual end
  // steps; an exception that left the thread would end the process with every connection.
  try {
    Serve(*session);
  } catch (const std::exception&) {
    try {
      if (session->ControlSocket.IsConnected()) Reply(*session, 421, "");
    } catch (const std::exception&) {
      // The client sees its connection close without a reply.
    }
    session->ControlSocket.Close();
  }
  EndConnection(*session);
  // The last touch of the Server: a stop waits for this count, so the Server cannot go while a
  // connection that ended by itself is still on its way out.
  if (LastOfManyEnds()) server.MemoryTrimDue = true;
  server.ServerWake.Signal();
  --server.ConnectionThreads;
}

}  // namespace ftp
