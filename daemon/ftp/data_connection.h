#pragma once
// The data connection of a listing or transfer thread and the waits on it, the division of the
// bandwidth limits among transferring sessions, and the pacing of a transfer to its share.
// Every wait here is cut into short slices so that a stop request (Session::StopTransfer) ends
// it promptly.

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/session.h"

namespace ftp {

// The passive window: five polls 500 ms apart.
inline constexpr int kPassiveWindowMs = 2500;
inline constexpr int kActiveConnectMs = 20000;

enum class DataResult { Done, Lost, Stopped };

// How long a data connection may take no byte before the transfer fails as lost: a client
// that stops reading would otherwise hold its thread, its file and its share for ever.
inline constexpr int kDataStallMs = 300000;
// Test seam: the bound for every wait from now on; 0 restores kDataStallMs.
void SetDataStallMsForTests(int ms);

// The byte budget of the current second of a paced transfer.
struct ThrottleState {
  std::int64_t Budget = 0;
  std::uint64_t Deadline = 0;  // platform::TickCount milliseconds
};

// On the transfer thread: false when it failed and has answered 425.
bool OpenDataConnection(runtime::Session& s);
// On the connection thread, without waiting: true when the client's passive data connection
// was already there and is now the session's DataSocket (a client that connects before it
// sends its command, as most do).
bool TakeWaitingDataConnection(runtime::Session& s);
void UpdateDownShare(runtime::Session& s);
void UpdateUpShare(runtime::Session& s);
// Both directions: every transferring session counts in both divisions, so a transfer that
// ends, however it ends, frees its part of both limits.
void UpdateShares(runtime::Session& s);
// After a transfer's final reply (or ABOR's stop): TransferState 0, the Transfer "0" event,
// both shares recomputed, and the idle countdown, paused while it ran, asked to restart.
void TransferEnded(runtime::Session& s);
// Paces a download or upload after a block of `length` bytes; `share` in KB/s, 0 = none.
void Throttle(runtime::Session& s, ThrottleState& state, std::uint64_t length,
              std::uint32_t share);

// The capped share of a session whose user has the limit `userLimit`, out of the even part
// `even` of the server's limit: the user's limit when it is set and lower, never below 1.
std::uint32_t CappedShare(std::uint32_t userLimit, std::uint32_t even);

// Waits until the DataSocket can take bytes again or the stop request comes; Lost when the
// wait failed or the client took nothing for the stall bound.
DataResult WaitForRoom(runtime::Session& s, int socket);

// Sends every byte on the session's DataSocket, waiting for buffer space while the client is
// slow. Lost: the connection failed or ended, or took nothing for the stall bound; Stopped:
// the stop request came while waiting.
DataResult SendAll(runtime::Session& s, const char* data, std::size_t length);
inline DataResult SendAll(runtime::Session& s, const std::string& text) {
  return SendAll(s, text.data(), text.size());
}

// Waits for bytes, the end of the DataSocket's stream, or the stop request; Lost when the wait
// failed or the client sent nothing for the stall bound.
DataResult WaitForData(runtime::Session& s);

// Sleeps `ms` unless the stop request comes first; false when it came.
bool SleepUnlessStopped(runtime::Session& s, std::uint64_t ms);

}  // namespace ftp
