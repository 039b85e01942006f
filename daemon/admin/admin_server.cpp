#include "admin/admin_server.h"

#include <atomic>
#include <functional>
#include <iostream>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "admin/command_line.h"
#include "admin/install_layout.h"
#include "admin/request_framer.h"
#include "ftp/connection_thread.h"
#include "ftp/replies.h"
#include "model/helpers.h"
#include "platform/clock.h"
#include "platform/console_key.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/net.h"
#include "platform/peer_credentials.h"
#include "platform/private_folder.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/wait.h"
#include "runtime/server_thread.h"
#include "settings/settings_store.h"

namespace admin {

namespace {

// A console, a listener failure and the stop request all wake the wait: an idle daemon sleeps.
constexpr int kAcceptPollMs = -1;
// A console's passes wake at once for its bytes; the bound only paces the stall watch.
constexpr int kServePollMs = 500;
constexpr int kRebindAttempts = 5;
constexpr int kRebindPauseMs = 15000;
constexpr uint64_t kRetryPauseMs = 30000;
// One receive from a console takes at most this much.
constexpr int kReceiveBytes = 8192;

struct CommandWord {
  const char* Word;
  void (AdminServer::*Handle)(const std::string& argument);
};

// Compared exactly, case-sensitive; any other word is answered "BADCMD".
constexpr CommandWord kCommandWords[] = {
    {"SERVER", &AdminServer::HandleServerCommand},
    {"CONN", &AdminServer::HandleConnCommand},
    {"GROUP", &AdminServer::HandleGroupCommand},
    {"USER", &AdminServer::HandleUserCommand},
    {"SOPT", &AdminServer::HandleSoptCommand},
};

// The drive form of the main folder the executable's place gives, without a trailing '\'. An
// installed daemon's folder is made here, before the registry store below it is opened; when it
// cannot be, the daemon runs on and says why, as it does when it cannot write its settings.
std::string DefaultMainFolder(const std::string& exePath) {
  if (exePath.empty() || exePath[0] != '/') {
    throw std::invalid_argument("The executable's path cannot be read.");
  }
  InstallLayout layout = LayoutOf(exePath);
  if (layout.Installed) {
    platform::SetMachineRegistryDefault(layout.Registry);
    long error = platform::MakePrivateFolder(layout.MainFolder);
    if (error != platform::ErrorSuccess) {
      PrintLine("Can not create the main folder " + layout.MainFolder + ". Error " +
                std::to_string(error));
    }
  }
  std::string folder = platform::FromHostPath(layout.MainFolder);
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

std::unique_ptr<runtime::Server> BuildServer(const std::string& exePath) {
  auto server = std::make_unique<runtime::Server>(DefaultMainFolder(exePath));
  server->Services.LoadData = settings::LoadData;
  server->Services.SaveData = settings::SaveData;
  server->Services.SessionThread = ftp::SessionThread;
  server->Services.RefuseConnection = ftp::RefuseConnection;
  return server;
}

// Until `deadline`, a key pressed on the console or a stop request; true for either.
bool KeyOrStopBefore(uint64_t deadline) {
  platform::ConsoleKeyWait keyWait;
  platform::WakeEvent keyDone;
  std::atomic<bool> pressed{false};
  std::thread keyThread;
  try {
    keyThread = std::thread([&] {
      pressed = keyWait.Wait(-1) >= 0;
      keyDone.Signal();
    });
  } catch (const std::system_error&) {
    // No key can be waited for; the pause and the stop request still hold.
  }
  int keyDescriptor = keyThread.joinable() ? keyDone.Descriptor() : -1;
  for (uint64_t now; (now = platform::TickCount()) < deadline;) {
    platform::WaitReadable({keyDescriptor, platform::StopDescriptor()},
                           static_cast<int>(deadline - now));
    if (pressed || platform::ServiceStopRequested) break;
    // A wait that ended without a key leaves only the pause.
    if (keyDone.IsSignaled()) keyDescriptor = -1;
  }
  keyWait.Cancel();
  if (keyThread.joinable()) keyThread.join();
  return pressed || platform::ServiceStopRequested;
}

}  // namespace

void PrintLine(const std::string& text) { std::cout << text << std::endl; }

AdminServer::AdminServer(const std::string& exePath)
    : Server(BuildServer(exePath)), ExePath(exePath) {
  AdminConnection.SetSendTimeout(kSendStallMs);
}

bool OpenAdminPort(AdminServer& admin) {
  while (!platform::ServiceStopRequested) {
    if (admin.AdminListener.Listen(AdminPort, AdminAddress)) {
      PrintLine("Administrative server is online.");
      return true;
    }
    PrintLine("Can not open administrative port!");
    PrintLine("Next try in 30 seconds.");
    PrintLine("Hit any key to cancel...");
    if (KeyOrStopBefore(platform::TickCount() + kRetryPauseMs)) return false;
  }
  return false;
}

void AdminServer::Run() {
  // A daemon killed in the middle of a save leaves the new data file beside the old one, with
  // every password hash in it; nothing but a later save would remove it otherwise.
  platform::ProfileFile::RemoveLeftoverSaves(
      settings::DataFilePath(*Server, runtime::kDataFileName));
  Server->AdminSocket = &AdminConnection;
  Server->FirstStart = true;
  Server->StartPending = true;
  if (!ServerThreadHandle.Start(*Server)) {
    // Not running: a later SERVER START tries again, and always starts.
    Server->StartPending = false;
    Server->FirstStart = false;
    PrintLine("Error!\nUnable to start the FTP server.");
  }
  while (!platform::ServiceStopRequested) {
    int waitMs = refusals_.WaitMs(platform::TickCount());
    platform::WaitReadable({AdminListener.WaitHandle(), platform::StopDescriptor()},
                           waitMs < 0 ? kAcceptPollMs : waitMs);
    if (platform::ServiceStopRequested) break;
    WriteRefusalNotice(refusals_.Due(platform::TickCount()));
    if (AdminListener.HasPendingAccept()) {
      reserve_.Release();
      AdminConnection = AdminListener.Accept();
      ServeConsole();
    } else if (!AdminListener.IsConnected() && !RebindListener()) {
      break;
    }
  }
  if (ServerThreadHandle.Running()) StopServerAndWait();
}

void AdminServer::ServeConsole() {
  stallSince_.reset();
  Server->Events.Reset();
  bool admitted = AdmitConsole();
  reserve_.Restore();
  if (admitted) {
    RequestFramer framer;
    while (!platform::ServiceStopRequested && AdminConnection.IsConnected()) {
      if (AdminConnection.HasData()) ReceiveInto(framer);
      std::string line;
      while (!platform::ServiceStopRequested && framer.Take(line)) HandleLine(line);
      if (framer.Overflowed()) {
        SendLine(BadCommand());
        break;
      }
      SendQueuedInfo();
      WatchSendStall();
      WriteRefusalNotice(refusals_.Due(platform::TickCount()));
      platform::WaitReadable({AdminConnection.WaitHandle(), platform::StopDescriptor(),
                              Server->Events.Descriptor()},
                             kServePollMs);
    }
  }
  Server->InformServer = false;
  Server->InformConns = false;
  AdminConnection.Close();
  Server->Events.Reset();
}

bool AdminServer::AdmitConsole() {
  uint32_t uid = 0;
  int handle = AdminConnection.WaitHandle();
  bool known = handle >= 0 && platform::PeerSocketOwner(handle, uid);
  if (known && (uid == 0 || uid == platform::EffectiveUserId())) return true;
  std::string who = known ? "uid " + model::IntToStr(uid) : "an unknown uid";
  WriteRefusalNotice(refusals_.Refused(platform::TickCount(), who));
  return false;
}

void AdminServer::WriteRefusalNotice(const std::optional<std::string>& line) {
  if (!line) return;
  Server->Options.Log->Write(0, runtime::LogGeneral, *line);
  PrintLine(*line);
}

void AdminServer::ReceiveInto(RequestFramer& framer) {
  // Counted, not cut at the first zero byte: the framer drops zero bytes and keeps the rest.
  char buffer[kReceiveBytes];
  int received = AdminConnection.Receive(buffer, kReceiveBytes);
  framer.Append(std::string_view(buffer, static_cast<std::size_t>(received)));
}

void AdminServer::HandleLine(const std::string& line) {
  Request request;
  if (SplitRequest(line, request)) {
    for (const CommandWord& command : kCommandWords) {
      if (request.Word == command.Word) {
        RunRequest([&] { (this->*command.Handle)(request.Argument); });
        return;
      }
    }
  }
  SendLine(BadCommand());
}

void AdminServer::RunRequest(const std::function<void()>& handle) {
  answered_ = false;
  std::string reason;
  try {
    handle();
    return;
  } catch (const std::bad_alloc&) {
    reason = "Not enough memory!";
  } catch (const std::exception&) {
    reason = "Internal error.";
  }
  if (!answered_) {
    SendLine(Negative(reason));
    return;
  }
  Server->Options.Log->Write(0, runtime::LogGeneral,
                             "An administration request failed after its answer had begun (" +
                                 reason + "); the console's connection was closed.");
  AdminConnection.Close();
}

void AdminServer::SendQueuedInfo() {
  runtime::ConsoleEvents& events = Server->Events;
  bool sent = true;
  if (!events.Overflowed()) {
    // One send for the whole batch: a watched busy server queues a line per FTP command.
    std::string batch;
    for (const std::string& line : events.Take()) batch += line;
    if (!batch.empty()) sent = AdminConnection.Send(batch);
  }
  // Also when the overflow's shutdown ended the send that waited on this console.
  if (events.Overflowed()) {
    Server->Options.Log->Write(0, runtime::LogGeneral,
                               "The console's connection was closed: it left more than " +
                                   model::IntToStr(runtime::ConsoleEvents::kMaxBytes >> 10) +
                                   " KiB of INFO lines unread.");
    AdminConnection.Close();
    events.Reset();
    return;
  }
  if (!sent) AdminConnection.Close();
}

void AdminServer::SendLine(const std::string& line) {
  SendQueuedInfo();
  if (line.rfind("INFO ", 0) != 0) answered_ = true;
  // A console that takes nothing for kSendStallMs is let go.
  if (!AdminConnection.Send(line + "\r\n")) AdminConnection.Close();
}

void AdminServer::SendInfoServer(const std::string& state) {
  if (Server->InformServer) SendLine(InfoServer(state));
}

void AdminServer::WatchSendStall() {
  int handle = AdminConnection.WaitHandle();
  if (handle < 0 || platform::WaitWritable(handle, 0) != 0) {
    stallSince_.reset();
    return;
  }
  uint64_t now = platform::TickCount();
  if (!stallSince_) {
    stallSince_ = now;
  } else if (now - *stallSince_ >= static_cast<uint64_t>(kSendStallMs)) {
    AdminConnection.Close();
    stallSince_.reset();
  }
}

void AdminServer::StopServerAndWait() {
  runtime::Server& server = *Server;
  {
    std::lock_guard<std::recursive_mutex> model(server.ModelLock);
    server.Options.StopNow = true;
  }
  server.ServerWake.Signal();
  while (!ServerThreadHandle.WaitForEnd(kStopPollMs)) {
    SendQueuedInfo();
    WatchSendStall();
  }
  std::lock_guard<std::recursive_mutex> model(server.ModelLock);
  server.Options.StopNow = false;
  server.Options.Offline = false;
  server.Options.StopAfterLogoff = false;
  server.Options.StopAfterTransfers = false;
}

bool AdminServer::RebindListener() {
  AdminListener.Close();
  for (int attempt = 0; attempt < kRebindAttempts; ++attempt) {
    if (AdminListener.Listen(AdminPort, AdminAddress)) return true;
    platform::WaitReadable({platform::StopDescriptor()}, kRebindPauseMs);
    if (platform::ServiceStopRequested) return false;
  }
  return false;
}

}  // namespace admin
