#pragma once
// The FTP server runs while its one server thread runs: it loads the stored settings, listens on
// the FTP port, accepts connections into Sessions, watches the stop conditions and the health of
// the listener, and on its way out stops the server and saves.

#include "runtime/server.h"

namespace runtime {

inline constexpr const char* kDataFileName = "Vortan.ini";

// The thread body; started by the administration server after it set StartPending (and, at
// the daemon's start, FirstStart).
void ServerThread(Server& server);

}  // namespace runtime
