#pragma once
// Who listens on the administration port. The console sends settings and passwords over that
// port, so before its first request it makes sure the listener is the daemon's: a socket of
// root or of the console's own user, not some other local program that took the port first.
#include <QString>
#include <cstdint>

// From the texts of /proc/net/tcp and /proc/net/tcp6: true when at least one socket listens on
// 127.0.0.1 (or every address) at port, and every such socket belongs to uid 0 or ownUid.
bool ListenerOwnerAdmitted(const QString& tcp, const QString& tcp6, uint16_t port, uint32_t ownUid);

// The same check against this machine's tables and the process's effective uid.
bool AdminPortOwnerAdmitted(uint16_t port);
