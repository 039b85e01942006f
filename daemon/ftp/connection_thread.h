#pragma once
// The thread that serves one FTP control connection from its admission to its end, and the
// clock of its session and idle deadlines.

#include <cstdint>

#include "runtime/session.h"

namespace ftp {

// The thread body, started by the server thread with the address of the Session in Sessions.
// Serves the connection, then ends it: by itself (the client left, QUIT, a time limit, a
// refused admission) it takes its Session out of Sessions and destroys it; when another
// thread took the Session out, it waits for that thread's Session::Disconnect, ends the
// connection on the wire and leaves the Session to it.
void SessionThread(runtime::Session* session);

// Admission, greeting and the command loop; returns when the connection is to end.
void Serve(runtime::Session& s);

// Milliseconds on the clock of SessionTimer and IdleTimer: platform::TickCount, moved by the
// shift that only tests set.
std::uint64_t SessionClock();
void SetSessionClockShiftForTests(std::uint64_t ms);

// The deadline `minutes` from now on SessionClock, at most 2^31 - 1 ms away; 0 (no deadline)
// for 0 minutes.
std::uint64_t DeadlineAfterMinutes(std::int32_t minutes);
// The length of the minute of DeadlineAfterMinutes; only tests shorten it (0: 60000 ms).
void SetMinuteForTests(std::uint64_t ms);

// How long a reply may wait for the client to make room for it: until the nearer of the
// session's deadlines, and at most 60 s when it has none or they are further.
int ReplyWaitMs(const runtime::Session& session);

}  // namespace ftp
