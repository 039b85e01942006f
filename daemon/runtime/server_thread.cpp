#include "runtime/server_thread.h"

#include <functional>
#include <future>
#include <list>
#include <system_error>
#include <thread>

#include "model/helpers.h"
#include "platform/clock.h"
#include "platform/descriptor_reserve.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/wait.h"

namespace runtime {

namespace {

// While a stop-after condition is armed, it is looked at this often.
constexpr uint64_t kConditionPeriodMs = 50;
// A flood of connections is accepted in batches of this many, the stop conditions looked at
// between them, so that no queue of waiting connections delays a stop.
constexpr int kAcceptBatch = 64;
// Out of descriptors or memory: the pause before the next try, ended early by a wake.
constexpr int kAcceptPauseMs = 100;
constexpr int kReopenAttempts = 5;
// Descriptors that FTP connections are never admitted into: an FTP session holds two (its
// connection and its wake event) and up to four more while it transfers, and the
// administration port, its owner check, the log and a save need some besides.
constexpr int kDescriptorsKept = 64;
constexpr uint32_t kReopenPauseMs = 15000;
// After many connections ended, the free memory is handed back once the server has had nothing
// to do for this long: by then their threads have ended and freed all they held, which the
// last of them to end cannot know.
constexpr int kQuietBeforeTrimMs = 1000;

struct StopConditions {
  bool StopNow = false;
  bool StopAfterLogoff = false;
  bool StopAfterTransfers = false;
};

StopConditions ReadStopConditions(Server& server) {
  std::lock_guard<std::recursive_mutex> model(server.ModelLock);
  return {server.Options.StopNow, server.Options.StopAfterLogoff, server.Options.StopAfterTransfers};
}

bool AnySession(Server& server, const std::function<bool(const Session&)>& test) {
  std::lock_guard<std::recursive_mutex> sessions(server.SessionsLock);
  for (const Session& session : server.Sessions) {
    if (test(session)) return true;
  }
  return false;
}

bool StopConditionMet(Server& server, const StopConditions& c) {
  if (c.StopNow) return true;
  if (c.StopAfterLogoff && !AnySession(server, [](const Session& s) { return s.LoggedIn; })) {
    return true;
  }
  return c.StopAfterTransfers &&
         !AnySession(server, [](const Session& s) { return s.TransferState != TransferNone; });
}

// The options' address and port as "IP:Port", for the lines about the listening socket.
std::string ListenAddress(Server& server) {
  std::lock_guard<std::recursive_mutex> model(server.ModelLock);
  return server.Options.IP + ":" + model::IntToStr(server.Options.Port);
}

// Where FTP clients find the open listener, for a person at the terminal.
std::string ShownListenAddress(Server& server) {
  std::string port = model::IntToStr(server.Listener.LocalPort());
  std::lock_guard<std::recursive_mutex> model(server.ModelLock);
  if (server.Options.IP.empty()) return "every local address, port " + port;
  return server.Options.IP + ":" + port;
}

void LogState(Server& server, const std::string& text) {
  server.Options.Log->WriteServerState(text);
}

// A load that failed is a fault to show; a load that found no data file at all is a first
// start, which the log file records as a failed load as it always has, while standard error
// says in plain words what happens.
void LogFailedLoad(Server& server) {
  const std::string text = "Could not load data from file or registry. Default settings loaded.";
  if (server.LastLoadFailed) {
    LogState(server, text);
    return;
  }
  server.Options.Log->Write(0, LogGeneral, text);
  std::string folder;
  if (!platform::ToHostPath(server.MainFolder, folder)) folder = server.MainFolder;
  server.Options.Log->ShowServerState("No settings are stored yet (no " +
                                      std::string(kDataFileName) + " in " + folder +
                                      "): the server starts with its default settings.");
}

bool ListenOnOptions(Server& server) {
  uint16_t port;
  std::string ip;
  {
    std::lock_guard<std::recursive_mutex> model(server.ModelLock);
    port = server.Options.Port;
    ip = server.Options.IP;
  }
  bool listening = server.Listener.Listen(port, ip);
  std::lock_guard<std::recursive_mutex> model(server.ModelLock);
  server.Options.Active = listening;
  return listening;
}

enum class AcceptOutcome { Accepted, NoneWaiting, OutOfResources };

// A connection that would leave too few descriptors is answered and closed at once; the
// episode is logged once.
void RefuseOutOfDescriptors(Server& server, TcpSocket& accepted, int limit) {
  server.DescriptorRefusals.Refused(
      *server.Options.Log, "",
      "Server refuses new connections: fewer than " + model::IntToStr(kDescriptorsKept) +
          " of its " + model::IntToStr(limit) +
          " descriptors are left, which it keeps for the administration port and the "
          "connections it serves.");
  if (server.Services.RefuseConnection) {
    server.Services.RefuseConnection(accepted, "Too many connections. ");
  }
  accepted.Close();
}

// No thread is started for a connection beyond the bounds of the connections not logged in:
// it is answered and closed at once, and the episode is logged once.
void RefuseGuest(Server& server, TcpSocket& accepted, const std::string& address) {
  // An address over its own bound is an episode of its own; the bound in all is the server's.
  bool ownBound = server.Guests.InAll() < GuestLimits::kInAll;
  server.GuestRefusals.Refused(
      *server.Options.Log, ownBound ? address : "", "Server refuses new connections: too many are not logged in (" +
                  model::IntToStr(server.Guests.FromAddress(address)) + " from " + address +
                  ", " + model::IntToStr(server.Guests.InAll()) + " in all; the bounds are " +
                  model::IntToStr(int{GuestLimits::kPerAddress}) + " from one address and " +
                  model::IntToStr(int{GuestLimits::kInAll}) + " in all).");
  if (server.Services.RefuseConnection) {
    server.Services.RefuseConnection(accepted, "Too many connections are not logged in. ");
  }
  accepted.Close();
}

// A connection's thread is started before its Session is listed and waits here for it:
// starting a thread takes longer than anything else that was done under SessionsLock, which
// every command of every connection takes.
void ServeWhenListed(std::function<void(Session*)> serve, std::future<Session*> listed) {
  serve(listed.get());
}

AcceptOutcome AcceptOne(Server& server, int32_t& counter) {
  TcpSocket& accepted = server.Listener.Accept();
  if (!server.Listener.LastAcceptTook()) {
    // A connection that vanished before it was taken creates no Session.
    long error = platform::LastError();
    return error == platform::ErrorTooManyOpenFiles || error == platform::ErrorNotEnoughMemory
               ? AcceptOutcome::OutOfResources
               : AcceptOutcome::NoneWaiting;
  }
  // Made in a list of its own and moved into Sessions whole: list elements never move.
  std::list<Session> arriving;
  Session& session = arriving.emplace_back();
  // The accept took the lowest free descriptor: one this high means that the process has
  // fewer than kDescriptorsKept left for the administration port and its checks, the log,
  // the saves and the transfers of the connections it serves already.
  int limit = platform::OpenDescriptorLimit();
  if (limit > 0 && accepted.WaitHandle() >= limit - kDescriptorsKept) {
    RefuseOutOfDescriptors(server, accepted, limit);
    return AcceptOutcome::Accepted;
  }
  server.DescriptorRefusals.Admitted(*server.Options.Log, "");
  std::string address = accepted.PeerAddress();
  if (!server.Guests.Admit(address, session.Guest)) {
    RefuseGuest(server, accepted, address);
    return AcceptOutcome::Accepted;
  }
  server.GuestRefusals.Admitted(*server.Options.Log, address);
  session.ControlSocket = accepted;
  session.Server = &server;
  session.Id = ++counter;
  // Every wait of the connection thread includes its wake event: out of descriptors for it,
  // the connection is closed (with `arriving`) like one that could not be accepted.
  if (session.Wake.Descriptor() < 0) return AcceptOutcome::OutOfResources;
  std::promise<Session*> handOver;
  std::thread thread;
  try {
    thread = std::thread(ServeWhenListed, server.Services.SessionThread, handOver.get_future());
  } catch (const std::system_error&) {
    // Refused alone, closed with `arriving`; the next connection may find a thread again.
    server.Options.Log->Write(0, LogGeneral,
                              "Server could not start a thread for a new connection; it was "
                              "closed.");
    return AcceptOutcome::Accepted;
  }
  // The handle is stored before the Session is listed, so a connection that ends at once
  // cannot take its Session out before its thread is known.
  session.ConnThreadRunning = true;
  session.ConnThreadId = static_cast<uint32_t>(std::hash<std::thread::id>{}(thread.get_id()));
  session.ConnThread = std::move(thread);
  {
    std::lock_guard<std::recursive_mutex> sessions(server.SessionsLock);
    server.Sessions.splice(server.Sessions.end(), arriving);
  }
  handOver.set_value(&session);
  return AcceptOutcome::Accepted;
}

// Takes every waiting connection, up to one batch. False when the process ran out of
// descriptors or memory for the next one.
bool AcceptWaiting(Server& server, int32_t& counter) {
  for (int n = 0; n < kAcceptBatch && server.Listener.HasPendingAccept(); ++n) {
    if (AcceptOne(server, counter) == AcceptOutcome::OutOfResources) return false;
  }
  return true;
}

// The listener was lost: up to five re-opens, 15 s apart. The stop conditions wait meanwhile.
// The attempts are shown on standard error only, so that the log file stays as it was.
bool Reopen(Server& server) {
  server.Listener.Close();
  {
    std::lock_guard<std::recursive_mutex> model(server.ModelLock);
    server.Options.Active = false;
  }
  ServerLog& log = *server.Options.Log;
  log.ShowServerState("Server lost its listening socket on " + ListenAddress(server) + ".");
  for (int attempt = 1; attempt <= kReopenAttempts; ++attempt) {
    if (ListenOnOptions(server)) {
      log.ShowServerState("Server has reopened its listening socket on " + ListenAddress(server) +
                          ".");
      return true;
    }
    log.ShowServerState("Server could not reopen its listening socket on " +
                        ListenAddress(server) + " (attempt " + model::IntToStr(attempt) + " of " +
                        model::IntToStr(kReopenAttempts) + ").");
    platform::SleepMs(kReopenPauseMs);
  }
  return false;
}

// Waits for a connection, a wake of the server, or the next moment a stop condition must be
// looked at by polling; an idle server with no such condition waits without a period.
void WaitForWork(Server& server, const StopConditions& c) {
  int timeout = -1;
  if (c.StopAfterLogoff || c.StopAfterTransfers) timeout = static_cast<int>(kConditionPeriodMs);
  const bool trimDue = server.MemoryTrimDue;
  if (trimDue && (timeout < 0 || timeout > kQuietBeforeTrimMs)) timeout = kQuietBeforeTrimMs;
  int ready = platform::WaitReadable(
      {server.Listener.WaitHandle(), server.ServerWake.Descriptor()}, timeout);
  if (ready == 0 && trimDue && server.MemoryTrimDue.exchange(false)) {
    platform::GiveBackFreeMemory();
  }
}

}  // namespace

void ServerThread(Server& server) {
  if (!server.Services.LoadData(server, kDataFileName)) LogFailedLoad(server);
  if (server.FirstStart) {
    server.FirstStart = false;
    bool autoStart;
    {
      std::lock_guard<std::recursive_mutex> model(server.ModelLock);
      autoStart = server.Options.AutoStart;
    }
    if (!autoStart) {
      server.StartPending = false;
      return;
    }
  }

  bool listening = ListenOnOptions(server);
  server.StartPending = false;
  if (!listening) {
    LogState(server, "Server could not open listening socket on " + ListenAddress(server) + ".");
    server.Stop();
    server.Options.Log->Close();
    return;
  }
  server.Options.Log->WriteServerState("Server has been started.",
                                       "Server has been started on " + ShownListenAddress(server) +
                                           ".");

  int32_t counter = 0;
  bool outOfResources = false;  // one log line for each episode
  for (;;) {
    // Reset before looking, so that a wake given after the look is not lost.
    server.ServerWake.Reset();
    StopConditions conditions = ReadStopConditions(server);
    server.WatchesTransferEnds = conditions.StopAfterTransfers;
    if (StopConditionMet(server, conditions)) break;
    if (server.Listener.IsConnected()) {
      if (!AcceptWaiting(server, counter)) {
        if (!outOfResources) {
          long error = platform::LastError();
          server.Options.Log->Write(
              0, LogGeneral,
              "Server could not accept a connection: out of descriptors or memory. Error " +
                  model::IntToStr(error));
          outOfResources = true;
        }
        // The sessions it has go on; the waiting connections stay queued for the next try.
        platform::WaitReadable({server.ServerWake.Descriptor()}, kAcceptPauseMs);
        continue;
      }
      outOfResources = false;
    } else if (!Reopen(server)) {
      break;
    }
    WaitForWork(server, conditions);
  }

  server.Stop();
  if (server.LastLoadFailed) {
    LogState(server, "Settings were not saved because the last load failed.");
  } else {
    server.Services.SaveData(server, kDataFileName);
  }
  // Closed after the save, so that the save's own messages are written.
  server.Options.Log->Close();
}

void Server::QueueInfo(const std::string& line) {
  if (AdminSocket == nullptr) return;
  // The shutdown ends a send that waits on that console, so that its sender lets it go now.
  if (Events.Push(line + "\r\n") == ConsoleEvents::Pushed::Overflowed) AdminSocket->Shutdown();
}

void Server::Stop() {
  std::list<Session> ending;
  {
    std::lock_guard<std::recursive_mutex> sessions(SessionsLock);
    ending.splice(ending.end(), Sessions);
  }
  // Without either lock: the connection threads take them on their way out.
  for (Session& session : ending) session.Disconnect("Server is going down now. ");
  ending.clear();
  // Connections that ended by themselves meanwhile may still be logging their end.
  while (ConnectionThreads > 0) {
    ServerWake.Reset();
    if (ConnectionThreads > 0) platform::WaitReadable({ServerWake.Descriptor()}, 50);
  }

  Listener.Close();
  if (InformServer) QueueInfo("INFO SERVER Stopped");
  {
    std::lock_guard<std::recursive_mutex> model(ModelLock);
    Options.Active = false;
    Options.Offline = false;
    Options.StopNow = false;
    Options.StopAfterLogoff = false;
    Options.StopAfterTransfers = false;
    Options.NextPasvPort = static_cast<uint16_t>(Options.LowPasvPort - 1);
  }
  LogState(*this, "Server has been stopped.");
}

}  // namespace runtime
