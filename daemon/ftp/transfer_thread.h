#pragma once
// The work of a session's transfer thread, which moves its listings and files over the data
// connection one at a time, and how each of them starts and ends.

#include <cstdint>
#include <functional>
#include <string>

#include "runtime/session.h"

namespace ftp {

// Download block sizes: a paced transfer keeps blocks within one second's budget; an unpaced
// one moves up to kSendChunk with sendfile between two looks at the stop request.
inline constexpr std::uint32_t kBlockSize = 8192;
inline constexpr std::uint64_t kSendChunk = 1 << 20;
// An unpaced upload receives into a buffer that starts small, so that a small file costs no
// large allocation, and grows while receives fill it, up to kUnpacedReceive: a fast client's
// data then arrives in 1 MiB pieces, one receive and one write each.
inline constexpr std::uint32_t kFirstUnpacedReceive = 64 * 1024;
inline constexpr std::uint32_t kUnpacedReceive = 1024 * 1024;

// The paced block for a share in KB/s: share × 1024 for 1 to 7, else 8192.
std::uint32_t BlockForShare(std::uint32_t share);

using ThreadBody = void (*)(runtime::Session&);

// The next download or upload fails to get its buffer, as out of memory: it ends with 451.
void FailNextTransferBufferForTests();
// The next start of a session's transfer thread fails, as in a process out of threads.
void FailNextThreadStartForTests();

// Hands `body` to the session's transfer thread once the previous body has ended and been
// collected; the thread is started by the first work the session hands it, and kept.
// TransferThreadRunning is set before the hand-over. False when no thread could start.
bool StartTransferThread(runtime::Session& s, ThreadBody body);

// A download or upload in two parts: Begin, once the data connection is open, opens the file
// and answers 150, or ends the transfer itself and says false; Rest moves the data and answers.
// RestHere runs the start of Rest on the session's own thread and gives what is left of it for
// the transfer thread, or nothing when the transfer has ended.
struct TransferParts {
  bool (*Begin)(runtime::Session&);
  void (*Rest)(runtime::Session&);
  std::function<void()> (*RestHere)(runtime::Session&);
};

// How long RestHere may hold the session's thread: a small file arrives or leaves within it,
// and the thread serves no command meanwhile (a command that arrives ends an upload's stretch
// at the next pause of its data; a download's ends once the client's side is full).
inline constexpr std::uint64_t kTransferHereMs = 10;
// Test seam: that bound from now on; 0 restores kTransferHereMs.
void SetTransferHereMsForTests(std::uint64_t ms);

// As StartTransferThread for a download or upload. Where the client's passive data connection
// is already there, Begin (and RestHere) run on the calling connection thread and only the rest
// is handed over: for a small file the thread's wake and the one back cost as much as the
// file itself. A session whose transfers all end there never starts the thread, which would
// keep its stack and its wake descriptor for the session's life. A transfer that needs the
// thread only after its 150 and cannot start it ends with 451, as a system error; anything
// else that cannot have the thread is refused before its first reply (false).
bool StartTransfer(runtime::Session& s, TransferParts parts);

// The stop path: the file and both data sockets closed; no reply, event or share.
void CloseForStop(runtime::Session& s);

// A thread's last reply. The session counts as free from here on, so that a client's next
// command right after it is served: the passive listener is closed before, and whatever the
// thread still does afterwards (closing the data connection, the shares) waits for no one.
// A new start collects the ended body before it touches the session (JoinEndedThread).
// False, with nothing sent, when ABOR has taken the last word (TakeLastWordAndStop): the
// thread then ends as a stopped one (CloseForStop), so that the client reads ABOR's 426 and
// 226 alone.
[[nodiscard]] bool FinalReply(runtime::Session& s, std::uint16_t code, const std::string& text);
void JoinEndedThread(runtime::Session& s);

// The connection thread's side of the last word (ABOR, or the administration ending the
// connection): true when the transfer thread had not yet sent its final reply, which it now
// will not send. Exactly one of the two answers a transfer's end, however close in time the
// client's ABOR and the transfer's own end (a completed file, a closed connection) come. The
// last word is taken before the thread is asked to stop, as a thread woken by the stop may end
// at once; the stop is asked before the caller's 426, since a client may close its data side
// the moment it reads the 426, and the thread must see that close as the stop's, not as a
// failure of its own to log and answer. The caller then waits for the end (StopTransfer).
bool TakeLastWordAndStop(runtime::Session& s);

// RETR's and STOR/APPE's parts.
extern const TransferParts kSendParts;
extern const TransferParts kReceiveParts;

}  // namespace ftp
