#pragma once
// The whole state of one FTP control connection. The Server keeps Sessions by value in a
// list whose elements never move; the connection thread, its transfer thread and the
// administration thread work on the element through its address.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/access_holder.h"
#include "platform/file_system.h"
#include "platform/wait.h"
#include "runtime/guest_limits.h"
#include "runtime/tcp_socket.h"
#include "runtime/transfer_hand_over.h"

namespace model {
struct UserNode;
}

namespace runtime {

class Server;

inline constexpr std::uint16_t TransferNone = 0;
inline constexpr std::uint16_t TransferSending = 1;    // a download (RETR) runs
inline constexpr std::uint16_t TransferReceiving = 2;  // an upload (STOR, APPE) runs

class Session {
 public:
  // TYPE A, MODE S, STRU F, kept in the start path; everything else empty, zero or none.
  Session();
  // The append into the Server's list: takes the source's control connection over (the
  // source owns none afterwards), builds new data and passive sockets, and copies the rest
  // except LevelStack and RealDir (left empty). Threads, their running flags and the transfer
  // file are not copied: the source has none yet when it is appended.
  Session(Session& source);
  Session& operator=(const Session&) = delete;
  // Releases the sockets. Leaves the user's references alone: whoever lets the user go does
  // that. Ends the transfer thread, idle by then; a connection thread still attached is
  // detached (it has ended by then, or is the caller removing its own record).
  ~Session();

  // ---- ending from outside ----
  // For a caller that has taken this record out of the Server's Sessions and holds neither
  // SessionsLock nor ModelLock: asks the connection thread to end the connection with 421
  // `text`, and returns once that thread has ended. The caller then destroys the record.
  void Disconnect(const std::string& text);
  // Asks a running transfer to stop and waits for its end; returns at once when none runs.
  void StopTransfer();

  // Next to each field: who writes it and what guards it. "Connection thread only": the thread
  // serving this connection (the server thread fills the record in before that thread starts).
  // "Written before the transfer thread starts": by the connection thread, once no transfer
  // thread runs; the start orders the writes before the transfer thread's reads, and the
  // thread's final reply (TransferThreadRunning) orders its reads before the next writes.

  std::uint32_t ConnThreadId = 0;      // server thread, under SessionsLock, at the start
  std::uint32_t TransferThreadId = 0;  // connection thread only
  std::int32_t Id = 0;  // connection id, from 1 at every server start; constant once appended
  // Bandwidth shares in KB/s, 0 = unlimited. atomic: any session's share division rewrites them
  // (holding ModelLock and SessionsLock); the transfer thread reads them without a lock.
  std::atomic<std::uint32_t> UpShare{0};
  std::atomic<std::uint32_t> DownShare{0};

  // Set by the server thread under SessionsLock right after the append; afterwards used only
  // by whoever ends the record (Disconnect's caller, or the connection thread destroying it).
  std::thread ConnThread;
  std::atomic<bool> ConnThreadRunning{false};  // atomic: server and connection thread
  // Started by the first listing or transfer that is handed to it (a transfer that ends on the
  // connection thread needs none) and ended with the record: it runs them one at a time, as
  // TransferTasks hands them over. Connection thread only (Disconnect's once that thread ended).
  std::thread TransferThread;
  TransferHandOver TransferTasks;
  // Set by the connection thread before a transfer thread starts; cleared by whichever comes
  // first of the thread's final reply and ABOR or an end by the administration (ftp's
  // TakeLastWordAndStop), and by the thread at its end. atomic: connection and transfer thread.
  std::atomic<bool> TransferThreadRunning{false};
  // The open file of a download or upload; closed whenever no transfer uses it. The transfer
  // thread's while it runs; the connection thread or Disconnect closes it after the join.
  platform::File TransferHandle;

  runtime::Server* Server = nullptr;  // set before the append; constant

  // The sockets lock themselves: any thread may Send on one, Close it or Shut it down.
  // The connection thread's; the transfer thread's replies send on it, Disconnect shuts it
  // down, and other threads read its peer address.
  TcpSocket ControlSocket;
  // The transfer thread's while it runs, the connection thread's between transfers (after the
  // join); Disconnect shuts it down from another thread.
  TcpSocket DataSocket;
  // Listened on by the connection thread (PASV, also while a transfer runs); accepted on and
  // closed by the transfer thread.
  ListenSocket PassiveSocket{platform::Carries::Bulk};

  // Held (RefCount) while set, with the groups below. Written by the connection thread holding
  // both ModelLock and SessionsLock; other threads read it under either.
  model::UserNode* User = nullptr;
  // The user's memberships copied at login, in membership order. Connection thread only;
  // changed under ModelLock, as AcquireUser and ReleaseUser require.
  std::vector<model::GroupNode*> Groups;

  // Written by the connection thread under SessionsLock; the administration reads them so.
  std::string LastCommand;   // upper case
  std::string LastArgument;  // empty after PASS
  std::string StartPath;     // connection thread only
  // As the client sees it, no trailing '/'. Written by the connection thread under
  // SessionsLock; the administration reads it so.
  std::string VirtualDir;
  // SessionsLock: PORT and PASV are not refused while a transfer runs, and the transfer
  // thread reads them when it opens its data connection.
  std::string PortAddress;
  std::string ListPattern;  // written before the transfer thread starts; read by it
  std::string SendPath;     // written before the transfer thread starts; read by it
  std::string ReceivePath;  // written before the transfer thread starts; read by it
  std::string RenameSource;  // connection thread only

  // Deadlines in platform::TickCount milliseconds; 0 = not armed. Set by the connection
  // thread; a reply from the transfer thread reads them to bound its wait. atomic.
  std::atomic<std::uint64_t> SessionTimer{0};
  std::atomic<std::uint64_t> IdleTimer{0};

  char Type = 'A';       // connection thread only
  char Mode = 'S';       // connection thread only
  char Structure = 'F';  // connection thread only
  std::uint16_t PortNumber = 0;  // SessionsLock, as PortAddress
  // atomic: the connection and transfer thread write it; the server thread, the
  // administration and other sessions' share divisions read it.
  std::atomic<std::uint16_t> TransferState{TransferNone};
  std::int64_t RestPending = 0;  // connection thread only
  std::int64_t RestInUse = 0;    // written before the transfer thread starts; read by it
  // Where a resumed STOR (REST then STOR) writes; 0 = replace the file. Written before the
  // transfer thread starts; read and reset by it.
  std::int64_t ReceiveOffset = 0;
  // The listing names a directory (ListPattern is then its path + "/*"), not one file.
  // Written before the transfer thread starts; read by it.
  bool ListsDirectory = false;

  // Written by the connection thread under SessionsLock; the server thread, the administration
  // and other sessions' login limits read it so.
  bool LoggedIn = false;
  // Kept inside StartPath; true while nobody is logged in. Connection thread only.
  bool Locked = true;
  bool PassiveMode = false;  // SessionsLock, as PortAddress
  bool AppendMode = false;   // written before the transfer thread starts; read and reset by it
  // The STOR that started the upload found no file of ReceivePath's name in any case, so the
  // upload creates it as spelled without looking again. Written before the transfer thread
  // starts; read and reset by it.
  bool ReceiveIsNew = false;
  bool NamesOnly = false;    // written before the transfer thread starts; read by it
  // Connection thread only.
  bool RenameIsFile = false;
  bool DataSpecified = false;
  bool AwaitingPass = false;
  bool RenamePending = false;
  bool CloseAfterTransfer = false;
  // "EPSV ALL" was given: the client will only ever use EPSV, so PORT and PASV are refused.
  bool EpsvOnly = false;

  // Held while not logged in (from the admission on): the session counts against the bounds
  // of Server::Guests. Connection thread only, apart from the server thread's admission.
  GuestPass Guest;
  // Wrong passwords (and passwords for unknown logins) on this connection. Connection thread
  // only.
  int FailedPasswords = 0;

  std::vector<std::string> LevelStack;  // connection thread only
  std::string RealDir;                  // connection thread only

  // atomic: set and cleared by ABOR and StopTransfer, polled by the transfer thread.
  std::atomic<bool> TransferStopRequested{false};
  // Signalled with TransferStopRequested: every wait of the transfer thread includes it, so
  // that a stop ends the wait at once.
  platform::WakeEvent TransferWake;

  // Wakes the connection thread's wait: a disconnect request, the end of a transfer. Any
  // thread signals it; the connection thread resets it.
  platform::WakeEvent Wake;
  // Set at the end of a transfer (TransferEnded, mostly on the transfer thread): the idle
  // countdown starts again from then. atomic: the connection thread takes it.
  std::atomic<bool> IdleRestartRequested{false};

  // The hand-over between Disconnect and the connection thread.
  std::atomic<bool> DisconnectRequested{false};  // atomic: set by Disconnect
  std::mutex EndLock;
  std::condition_variable EndSignal;
  std::string DisconnectText;    // guarded by EndLock
  bool ConnThreadEnded = false;  // guarded by EndLock
};

}  // namespace runtime
