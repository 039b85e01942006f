// RETR, STOR and APPE check the request and start the download or upload thread, which
// answers; ABOR ends whatever runs. The command table has applied their first gates.

#include <string>

#include "ftp/directory_commands.h"
#include "ftp/path_resolver.h"
#include "ftp/transfer_thread.h"
#include "model/dir_rights.h"
#include "model/link_entries.h"
#include "platform/file_system.h"
#include "runtime/server.h"

namespace ftp {

namespace {

using runtime::Session;

const char* const kDirectoryDenied = "Access is denied to the directory containing specified file.";

// Rights for a file are asked of the directory that holds it.
bool HasRight(Session& s, const std::string& real, model::RightsValue right) {
  return SessionHasRight(s, ParentPath(real), right);
}

// Whether the file opens as the transfer would open it, tried and closed at once.
bool OpensNow(const std::string& real, unsigned access, unsigned share) {
  platform::File probe;
  return probe.Open(real, access, share, platform::Disposition::OpenExisting);
}

// The refusal of STOR (append false) or APPE, or null when the upload may start.
struct UploadCheck {
  std::uint16_t Code = 0;
  const char* Text = nullptr;
};

UploadCheck CheckUpload(Session& s, int result, bool onlyLastMissing, const std::string& real,
                        bool append) {
  switch (result) {
    case ResolvedDirectory:
      return {550, "Path specifies an existing directory."};
    case ResolvedMissing:
      // A path through a file or a missing directory names nothing that could be created.
      if (!IsNewNameTarget(result, onlyLastMissing, real)) return {550, kDirectoryDenied};
      if (!HasRight(s, real, model::RightWrite)) {
        return {550, append ? "Write access denied." : "Write access is denied."};
      }
      return {};
    case ResolvedFile:
      if (!OpensNow(real, platform::AccessWrite, platform::ShareNone))
        return {450, "File is busy."};
      if (append && !HasRight(s, real, model::RightAppend)) return {550, "Append access denied."};
      if (!append && !HasRight(s, real, model::RightWrite)) {
        return {550, "Write access is denied."};
      }
      return {};
    default:
      return {550, kDirectoryDenied};
  }
}

// The last steps of every start; a thread that cannot start is undone and answered 451.
void Launch(Session& s, std::uint16_t state, ThreadBody body) {
  JoinEndedThread(s);
  s.DataSpecified = false;
  s.TransferState = state;
  s.PushEvent("Transfer", state == runtime::TransferSending ? "1" : "2");
  s.DataSocket.Close();
  s.IdleTimer = 0;
  if (StartTransferThread(s, body)) return;
  // A transfer started meanwhile may have counted this one.
  s.TransferEnded();
  s.Reply(451, "");
}

void StartUpload(Session& s, const std::string& argument, bool append) {
  std::string real;
  std::string shown;
  bool onlyLastMissing = false;
  int result = ResolvePath(s, argument, real, shown, false, onlyLastMissing);
  UploadCheck check = CheckUpload(s, result, onlyLastMissing, real, append);
  if (check.Code != 0) {
    s.Reply(check.Code, check.Text);
    return;
  }
  s.ReceivePath = real;
  s.AppendMode = append;
  // A STOR after REST resumes at the offset; APPE takes the REST and ignores it.
  s.ReceiveOffset = !append && s.RestPending > 0 ? s.RestPending : 0;
  s.RestPending = 0;
  Launch(s, runtime::TransferReceiving, ReceiveThread);
}

}  // namespace

}  // namespace ftp

namespace runtime {

void Session::CmdRETR(const std::string& argument) {
  std::string real;
  std::string shown;
  if (ftp::ResolvePath(*this, argument, real, shown, false) != ftp::ResolvedFile) {
    Reply(550, "File does not exist or access is denied.");
    return;
  }
  if (!ftp::OpensNow(real, platform::AccessRead, platform::ShareRead)) {
    Reply(450, "File is busy.");
    return;
  }
  if (!ftp::HasRight(*this, real, model::RightRead)) {
    Reply(550, "Read access denied.");
    return;
  }
  SendPath = real;
  RestInUse = RestPending;
  RestPending = 0;
  ftp::Launch(*this, TransferSending, ftp::SendThread);
}

void Session::CmdSTOR(const std::string& argument) { ftp::StartUpload(*this, argument, false); }

void Session::CmdAPPE(const std::string& argument) { ftp::StartUpload(*this, argument, true); }

void Session::CmdABOR(const std::string&) {
  // The final reply is claimed first: a thread woken by the stop may end at once, and its own
  // end must not leave ABOR thinking no transfer ran. The stop request then comes before the
  // 426: a client may close its data side the moment it reads the 426, and the thread must
  // see that close as the stop's, not as a failure of its own to log and answer.
  const bool transferRan = ftp::TakeLastWord(*this);
  if (TransferThread.joinable()) {
    TransferStopRequested = true;
    TransferWake.Signal();
  }
  if (transferRan) Reply(426, "");
  StopTransfer();
  // The stopped thread did none of its ending: the shares and the idle countdown included.
  TransferEnded();
  Reply(226, "");
}

}  // namespace runtime
