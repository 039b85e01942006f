#include "runtime/session.h"

namespace runtime {

namespace {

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
      SessionTimer(source.SessionTimer),
      IdleTimer(source.IdleTimer),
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
      NamesOnly(source.NamesOnly),
      RenameIsFile(source.RenameIsFile),
      DataSpecified(source.DataSpecified),
      AwaitingPass(source.AwaitingPass),
      RenamePending(source.RenamePending),
      CloseAfterTransfer(source.CloseAfterTransfer),
      TransferStopRequested(source.TransferStopRequested.load()) {
  ControlSocket = source.ControlSocket;
}

Session::~Session() {
  LetGo(TransferThread);
  LetGo(ConnThread);
}

}  // namespace runtime
