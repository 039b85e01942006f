// "CONN <id> KILL": ends one live FTP connection at once.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <list>
#include <mutex>

#include "admin/admin_server.h"
#include "admin/command_line.h"
#include "admin/value_rules.h"

namespace admin {

namespace {

constexpr const char* kKillText = "You have been disconnected by Server's Administrator.";

// Out of Sessions under SessionsLock, so that neither the server thread nor the connection
// itself can end it meanwhile; empty when no live connection has the id.
std::list<runtime::Session> TakeSession(runtime::Server& server, std::uint32_t id) {
  std::list<runtime::Session> taken;
  std::lock_guard<std::recursive_mutex> sessions(server.SessionsLock);
  auto found = std::find_if(server.Sessions.begin(), server.Sessions.end(),
                            [&](const runtime::Session& s) {
                              return static_cast<std::uint32_t>(s.Id) == id;
                            });
  if (found != server.Sessions.end()) taken.splice(taken.end(), server.Sessions, found);
  return taken;
}

}  // namespace

void AdminServer::HandleConnCommand(const std::string& argument) {
  ArgumentReader reader(argument);
  std::optional<unsigned> id =
      IndexValue(reader.Token(), std::numeric_limits<std::uint32_t>::max());
  if (!id) {
    SendLine(Negative("Incorrect connection ID."));
    return;
  }
  if (reader.Token() != "KILL" || !reader.NothingMore()) {
    SendLine(BadCommand());
    return;
  }
  std::list<runtime::Session> taken = TakeSession(*Server, *id);
  if (taken.empty()) {
    SendLine(Negative("Incorrect connection ID."));
    return;
  }
  // Holding no lock: the connection thread takes them on its way out, and pushes its Del
  // line before Disconnect returns.
  taken.front().Disconnect(kKillText);
  taken.clear();
  SendLine(Positive("Client has been successfully disconnected."));
}

}  // namespace admin
