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
#include "runtime/tcp_socket.h"

namespace model {
struct UserNode;
}

namespace runtime {

class Server;

inline constexpr std::uint16_t TransferNone = 0;
inline constexpr std::uint16_t TransferSending = 1;    // a download (RETR) runs
inline constexpr std::uint16_t TransferReceiving = 2;  // an upload (STOR, APPE) runs

// The byte budget of the current second of a paced transfer.
struct ThrottleState {
  std::int64_t Budget = 0;
  std::uint64_t Deadline = 0;  // platform::TickCount milliseconds
};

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
  // that. A thread object still attached is detached (its thread has ended by then, or is the
  // caller removing its own record).
  ~Session();

  // ---- defined by the FTP engine (daemon/ftp) ----
  // Admission, greeting and the command loop; returns when the connection is to end.
  void Serve();
  // One reply line: the code's fixed wording with the caller's variable part (see ftp/replies.h).
  void Reply(std::uint16_t code, const std::string& text);
  // "INFO CONNS <Id> <word>[ <value>]" to the administration connection while InformConns.
  void PushEvent(const std::string& word);
  void PushEvent(const std::string& word, const std::string& value);
  // Lets the user go and resets the login-bound state; keeps directories, timers, data ports.
  void Logout();
  // The admission checks and completion shared by USER (atPass false) and PASS.
  void AdmitLogin(const std::string& name, bool atPass);
  // Handlers; the command table has applied their gates before they run.
  void CmdUSER(const std::string& argument);
  void CmdPASS(const std::string& argument);
  void CmdREIN();
  void CmdQUIT();
  void CmdSYST(const std::string& argument);
  void CmdSTAT(const std::string& previousCommand);
  void CmdHELP(const std::string& argument);
  // Directories and files (ftp/directory_commands, file_commands).
  void CmdCWD(const std::string& argument);
  void CmdPWD();
  void CmdMKD(const std::string& argument);
  void CmdRMD(const std::string& argument);
  void CmdRNFR(const std::string& argument);
  void CmdRNTO(const std::string& argument);
  void CmdDELE(const std::string& argument);
  void CmdSIZE(const std::string& argument);
  // Data connections and transfers (ftp/transfer_parameters, list_commands, transfer_commands).
  void CmdPORT(const std::string& argument);
  void CmdPASV(const std::string& argument);
  void CmdMODE(const std::string& argument);
  void CmdTYPE(const std::string& argument);
  void CmdSTRU(const std::string& argument);
  void CmdREST(const std::string& argument);
  void CmdLIST(const std::string& argument, bool namesOnly);
  void CmdRETR(const std::string& argument);
  void CmdSTOR(const std::string& argument);
  void CmdAPPE(const std::string& argument);
  void CmdABOR(const std::string& argument);
  // On the transfer thread (ftp/data_connection): false when it failed and has answered 425.
  bool OpenDataConnection();
  void UpdateDownShare();
  void UpdateUpShare();
  // Both directions: every transferring session counts in both divisions, so a transfer that
  // ends, however it ends, frees its part of both limits.
  void UpdateShares();
  // After a transfer's final reply (or ABOR's stop): TransferState 0, the Transfer "0" event,
  // both shares recomputed, and the idle countdown, paused while it ran, asked to restart.
  void TransferEnded();
  // Paces a download or upload after a block of `length` bytes; `share` in KB/s, 0 = none.
  void Throttle(ThrottleState& state, std::uint64_t length, std::uint32_t share);

  // ---- ending from outside ----
  // For a caller that has taken this record out of the Server's Sessions and holds neither
  // SessionsLock nor ModelLock: asks the connection thread to end the connection with 421
  // `text`, and returns once that thread has ended. The caller then destroys the record.
  void Disconnect(const std::string& text);
  // Asks a running transfer thread to stop and waits for its end; returns at once when none.
  void StopTransfer();

  std::uint32_t ConnThreadId = 0;
  std::uint32_t TransferThreadId = 0;
  std::int32_t Id = 0;  // connection id, from 1 at every server start
  // Bandwidth shares in KB/s, 0 = unlimited; rewritten by other threads under SessionsLock.
  std::atomic<std::uint32_t> UpShare{0};
  std::atomic<std::uint32_t> DownShare{0};

  std::thread ConnThread;
  std::atomic<bool> ConnThreadRunning{false};
  std::thread TransferThread;
  // Set while a transfer thread runs; the transfer thread clears it as its last step.
  std::atomic<bool> TransferThreadRunning{false};
  // The open file of a download or upload; closed whenever no transfer uses it.
  platform::File TransferHandle;

  runtime::Server* Server = nullptr;

  TcpSocket ControlSocket;
  TcpSocket DataSocket;
  ListenSocket PassiveSocket{platform::Carries::Bulk};

  // Held (RefCount) while set, with the groups below.
  model::UserNode* User = nullptr;
  // The user's memberships copied at login, in membership order.
  std::vector<model::GroupNode*> Groups;

  std::string LastCommand;   // upper case
  std::string LastArgument;  // empty after PASS
  std::string StartPath;
  std::string VirtualDir;  // as the client sees it, no trailing '/'
  std::string PortAddress;
  std::string ListPattern;
  std::string SendPath;
  std::string ReceivePath;
  std::string RenameSource;

  // Deadlines in platform::TickCount milliseconds; 0 = not armed. Set by the connection
  // thread; a reply from the transfer thread reads them to bound its wait.
  std::atomic<std::uint64_t> SessionTimer{0};
  std::atomic<std::uint64_t> IdleTimer{0};

  char Type = 'A';
  char Mode = 'S';
  char Structure = 'F';
  std::uint16_t PortNumber = 0;
  std::atomic<std::uint16_t> TransferState{TransferNone};
  std::int64_t RestPending = 0;
  std::int64_t RestInUse = 0;
  // Where a resumed STOR (REST then STOR) writes; 0 = replace the file.
  std::int64_t ReceiveOffset = 0;
  // The listing names a directory (ListPattern is then its path + "/*"), not one file.
  bool ListsDirectory = false;

  bool LoggedIn = false;
  bool Locked = true;  // kept inside StartPath; true while nobody is logged in
  bool PassiveMode = false;
  bool AppendMode = false;
  bool NamesOnly = false;
  bool RenameIsFile = false;
  bool DataSpecified = false;
  bool AwaitingPass = false;
  bool RenamePending = false;
  bool CloseAfterTransfer = false;

  std::vector<std::string> LevelStack;
  std::string RealDir;

  std::atomic<bool> TransferStopRequested{false};
  // Signalled with TransferStopRequested: every wait of the transfer thread includes it, so
  // that a stop ends the wait at once.
  platform::WakeEvent TransferWake;

  // Wakes the connection thread's wait: a disconnect request, the end of a transfer.
  platform::WakeEvent Wake;
  // Set by the transfer thread at its end: the idle countdown starts again from then.
  std::atomic<bool> IdleRestartRequested{false};

  // The hand-over between Disconnect and the connection thread.
  std::atomic<bool> DisconnectRequested{false};
  std::mutex EndLock;
  std::condition_variable EndSignal;
  std::string DisconnectText;    // guarded by EndLock
  bool ConnThreadEnded = false;  // guarded by EndLock
};

}  // namespace runtime
