// "SERVER <sub-command>": starting and stopping the server thread, the online and stop-after
// switches, the version, the INFO subscriptions with their reports, and the save.

#include <initializer_list>
#include <mutex>
#include <vector>

#include "admin/admin_server.h"
#include "admin/command_line.h"
#include "runtime/server_thread.h"

namespace admin {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;
using Switch = bool runtime::ServerOptions::*;

constexpr int kStartPollMs = 100;

// Writes the switches, then wakes the server thread, which waits without a period when idle.
void SetSwitches(AdminServer& admin, std::initializer_list<Switch> switches, bool value) {
  runtime::Server& server = *admin.Server;
  {
    Lock model(server.ModelLock);
    for (Switch field : switches) server.Options.*field = value;
  }
  server.ServerWake.Signal();
}

bool ReadSwitch(AdminServer& admin, Switch field) {
  Lock model(admin.Server->ModelLock);
  return admin.Server->Options.*field;
}

void Start(AdminServer& admin) {
  runtime::Server& server = *admin.Server;
  if (admin.ServerThreadHandle.Running()) {
    admin.SendLine(Positive("Server is already running."));
    return;
  }
  {
    Lock model(server.ModelLock);
    server.Options.Active = false;
  }
  server.StartPending = true;
  if (!admin.ServerThreadHandle.Start(server)) {
    server.StartPending = false;
    admin.SendLine(Negative("Unable to start the server. System error."));
    return;
  }
  // The thread clears StartPending once its listen has been tried.
  for (;;) {
    if (!admin.ServerThreadHandle.Running()) {
      admin.SendLine(Negative("Unable to start the server."));
      return;
    }
    if (!server.StartPending) break;
    admin.ServerThreadHandle.WaitForEnd(kStartPollMs);
    admin.WatchSendStall();
  }
  if (!ReadSwitch(admin, &runtime::ServerOptions::Active)) {
    admin.SendLine(Negative("Unable to start the server."));
    return;
  }
  admin.SendLine(Positive());
  admin.SendInfoServer("Started");
}

void StopNow(AdminServer& admin) {
  if (!admin.ServerThreadHandle.Running()) {
    SetSwitches(admin, {&runtime::ServerOptions::Active}, false);
    admin.SendLine(Positive("Server is already stopped."));
    return;
  }
  admin.StopServerAndWait();
  admin.SendLine(Positive());
}

void StopAfterLogoff(AdminServer& admin) {
  SetSwitches(admin, {&runtime::ServerOptions::Offline, &runtime::ServerOptions::StopAfterLogoff},
              true);
  admin.SendLine(Positive());
  admin.SendInfoServer("Offline");
}

void StopAfterTransfers(AdminServer& admin) {
  SetSwitches(admin, {&runtime::ServerOptions::StopAfterTransfers}, true);
  admin.SendLine(Positive());
}

void GoOffline(AdminServer& admin) {
  SetSwitches(admin, {&runtime::ServerOptions::Offline}, true);
  admin.SendLine(Positive());
  admin.SendInfoServer("Offline");
}

void GoOnline(AdminServer& admin) {
  SetSwitches(admin,
              {&runtime::ServerOptions::Offline, &runtime::ServerOptions::StopAfterLogoff,
               &runtime::ServerOptions::StopAfterTransfers},
              false);
  admin.SendLine(Positive());
  admin.SendInfoServer("Online");
}

void Version(AdminServer& admin) { admin.SendLine(Positive(admin.Server->Options.Version)); }

const char* ServerState(AdminServer& admin) {
  Lock model(admin.Server->ModelLock);
  if (!admin.Server->Options.Active) return "Stopped";
  return admin.Server->Options.Offline ? "Offline" : "Online";
}

void StartInform(AdminServer& admin) {
  admin.SendLine(Positive());
  admin.SendLine(InfoServer(ServerState(admin)));
  admin.Server->InformServer = true;
}

void StopInform(AdminServer& admin) {
  admin.Server->InformServer = false;
  admin.SendLine(Positive());
}

// The seven lines of one connection's report.
void AddReport(const runtime::Session& s, std::vector<std::string>& lines) {
  std::string login = s.LoggedIn && s.User != nullptr ? s.User->Login : "";
  lines.push_back(InfoConns(s.Id, "New"));
  lines.push_back(InfoConns(s.Id, "Login", login));
  lines.push_back(InfoConns(s.Id, "IPAddress", s.ControlSocket.PeerAddress()));
  lines.push_back(InfoConns(s.Id, "LastCmd", s.LastCommand));
  lines.push_back(InfoConns(s.Id, "LastParam", s.LastArgument));
  lines.push_back(InfoConns(s.Id, "Transfer", std::to_string(s.TransferState.load())));
  lines.push_back(InfoConns(s.Id, "WorkingDir", s.VirtualDir + "/"));
}

void StartConnsInform(AdminServer& admin) {
  runtime::Server& server = *admin.Server;
  admin.SendLine(Positive());
  server.InformConns = true;
  // The logins are read under ModelLock; the lines go out while Sessions cannot change, so
  // no connection's Del can come before its report.
  std::unique_lock<std::recursive_mutex> model(server.ModelLock);
  Lock sessions(server.SessionsLock);
  std::vector<std::string> lines;
  for (const runtime::Session& session : server.Sessions) AddReport(session, lines);
  model.unlock();
  for (const std::string& line : lines) admin.SendLine(line);
}

void StopConnsInform(AdminServer& admin) {
  admin.Server->InformConns = false;
  admin.SendLine(Positive());
}

void SaveData(AdminServer& admin) {
  runtime::Server& server = *admin.Server;
  bool saved = server.Services.SaveData(server, runtime::kDataFileName);
  admin.SendLine(saved ? Positive() : Negative("Some problems occured while saving data."));
}

struct SubCommand {
  const char* Name;
  void (*Run)(AdminServer&);
};

// The whole argument text is compared, exactly and case-sensitive.
constexpr SubCommand kSubCommands[] = {
    {"START", Start},
    {"STOPNOW", StopNow},
    {"STOPAFTERLOGOFF", StopAfterLogoff},
    {"STOPAFTERTRANSFERS", StopAfterTransfers},
    {"GOOFFLINE", GoOffline},
    {"GOONLINE", GoOnline},
    {"VERSION", Version},
    {"STARTINFORM", StartInform},
    {"STOPINFORM", StopInform},
    {"STARTCONNSINFORM", StartConnsInform},
    {"STOPCONNSINFORM", StopConnsInform},
    {"SAVEDATA", SaveData},
};

}  // namespace

void AdminServer::HandleServerCommand(const std::string& argument) {
  for (const SubCommand& command : kSubCommands) {
    if (argument == command.Name) {
      command.Run(*this);
      return;
    }
  }
  SendLine(BadCommand());
}

}  // namespace admin
