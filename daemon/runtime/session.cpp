#include "runtime/session.h"

#include <chrono>

namespace runtime {

namespace {

// How long the connection thread may take to end the connection before its sockets are shut
// under it: it can only be held by a send to a client that takes nothing.
constexpr std::chrono::milliseconds kEndGrace{3000};
constexpr std::chrono::milliseconds kEndRecheck{1000};

void LetGo(std::thread& thread) {
  if (thread.joinable()) thread.detach();
}

}  // namespace

Session::Session() = default;

Session::Session(Session& source)
    : ConnThreadId(source.ConnThreadId),
      TransferThreadId(source.TransferThreadId),
      Id(source.Id),
      UpShare(source.UpShare.load()),
      DownShare(source.DownShare.load()),
      Server(source.Server),
      User(source.User),
      Groups(source.Groups),
      LastCommand(source.LastCommand),
      LastArgument(source.LastArgument),
      StartPath(source.StartPath),
      VirtualDir(source.VirtualDir),
      PortAddress(source.PortAddress),
      ListPattern(source.ListPattern),
      SendPath(source.SendPath),
      ReceivePath(source.ReceivePath),
      RenameSource(source.RenameSource),
      SessionTimer(source.SessionTimer.load()),
      IdleTimer(source.IdleTimer.load()),
      Type(source.Type),
      Mode(source.Mode),
      Structure(source.Structure),
      PortNumber(source.PortNumber),
      TransferState(source.TransferState.load()),
      RestPending(source.RestPending),
      RestInUse(source.RestInUse),
      LoggedIn(source.LoggedIn),
      Locked(source.Locked),
      PassiveMode(source.PassiveMode),
      AppendMode(source.AppendMode),
      ReceiveIsNew(source.ReceiveIsNew),
      NamesOnly(source.NamesOnly),
      RenameIsFile(source.RenameIsFile),
      DataSpecified(source.DataSpecified),
      AwaitingPass(source.AwaitingPass),
      RenamePending(source.RenamePending),
      CloseAfterTransfer(source.CloseAfterTransfer),
      EpsvOnly(source.EpsvOnly),
      Guest(std::move(source.Guest)),
      FailedPasswords(source.FailedPasswords),
      TransferStopRequested(source.TransferStopRequested.load()) {
  ControlSocket = source.ControlSocket;
}

Session::~Session() {
  if (TransferThread.joinable()) {
    StopTransfer();
    TransferTasks.Close();
    TransferThread.join();
  }
  LetGo(ConnThread);
}

void Session::Disconnect(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(EndLock);
    DisconnectText = text;
    DisconnectRequested = true;
  }
  Wake.Signal();
  if (ConnThread.joinable()) {
    std::unique_lock<std::mutex> lock(EndLock);
    auto ended = [this] { return ConnThreadEnded; };
    if (!EndSignal.wait_for(lock, kEndGrace, ended)) {
      // Shutting down ends any send in progress; what the thread sends afterwards fails at once.
      do {
        ControlSocket.Shutdown();
        DataSocket.Shutdown();
      } while (!EndSignal.wait_for(lock, kEndRecheck, ended));
    }
    lock.unlock();
    ConnThread.join();
  }
  // Returns at once after a connection thread, which stopped the transfer itself.
  StopTransfer();
  if (TransferHandle.IsOpen()) TransferHandle.Close();
  // A record that was never served: nobody else closes its sockets.
  DataSocket.Close();
  PassiveSocket.Close();
  ControlSocket.Close();
}

void Session::StopTransfer() {
  if (!TransferTasks.Busy()) return;
  TransferStopRequested = true;
  TransferWake.Signal();
  TransferTasks.Collect();
  TransferStopRequested = false;
  TransferWake.Reset();
}

}  // namespace runtime
