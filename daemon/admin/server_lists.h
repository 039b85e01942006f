#pragma once
// The server-wide lists that SOPT serves besides the options: "IPAccess" (the IP masks),
// "Link" and "VirtPath". Each function answers one request's reply line; the caller holds
// ModelLock and sends the reply once it has let the lock go.

#include <string>

#include "admin/command_line.h"
#include "runtime/server.h"

namespace admin {

bool IsServerList(const std::string& name);

// "GET <list> COUNT" and "GET <list> <index>".
std::string GetServerList(runtime::Server& server, const std::string& list,
                          const std::string& index);
// "SET <list> <index> \"<entry>\"": `reader` stands before the index token.
std::string SetServerList(runtime::Server& server, const std::string& list,
                          ArgumentReader& reader);
// "ADD <list> \"<entry>\"", the value already read.
std::string AddServerList(runtime::Server& server, const std::string& list,
                          const std::string& entry);
// "DEL <list> ALL" and "DEL <list> <index>".
std::string DeleteServerList(runtime::Server& server, const std::string& list,
                             const std::string& index);

}  // namespace admin
