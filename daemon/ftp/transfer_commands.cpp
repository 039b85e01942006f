// RETR, STOR and APPE check the request and start the download or upload thread, which
// answers; ABOR ends whatever runs. The command table has applied their first gates.

#include "ftp/transfer_commands.h"

#include <string>

#include "ftp/data_connection.h"
#include "ftp/directory_commands.h"
#include "ftp/path_resolver.h"
#include "ftp/replies.h"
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
      switch (JudgeNewName(result, onlyLastMissing, real)) {
        case NewName::Refused: return {550, kRefusedName};
        case NewName::NotCreatable: return {550, kDirectoryDenied};
        case NewName::Creatable: break;
      }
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
void Launch(Session& s, std::uint16_t state, TransferParts parts) {
  JoinEndedThread(s);
  s.DataSpecified = false;
  s.TransferState = state;
  PushEvent(s, "Transfer", state == runtime::TransferSending ? "1" : "2");
  s.DataSocket.Close();
  s.IdleTimer = 0;
  if (StartTransfer(s, parts)) return;
  // A transfer started meanwhile may have counted this one.
  TransferEnded(s);
  Reply(s, 451, "");
}

void StartUpload(Session& s, const std::string& argument, bool append) {
  std::string real;
  std::string shown;
  bool onlyLastMissing = false;
  int result = ResolvePath(s, argument, real, shown, false, onlyLastMissing);
  UploadCheck check = CheckUpload(s, result, onlyLastMissing, real, append);
  if (check.Code != 0) {
    Reply(s, check.Code, check.Text);
    return;
  }
  s.ReceivePath = real;
  s.ReceiveIsNew = result == ResolvedMissing;
  s.AppendMode = append;
  // A STOR after REST resumes at the offset; APPE takes the REST and ignores it.
  s.ReceiveOffset = !append && s.RestPending > 0 ? s.RestPending : 0;
  s.RestPending = 0;
  Launch(s, runtime::TransferReceiving, kReceiveParts);
}

}  // namespace

void CmdRETR(runtime::Session& s, const std::string& argument) {
  std::string real;
  std::string shown;
  if (ResolvePath(s, argument, real, shown, false) != ResolvedFile) {
    Reply(s, 550, "File does not exist or access is denied.");
    return;
  }
  if (!OpensNow(real, platform::AccessRead, platform::ShareRead)) {
    Reply(s, 450, "File is busy.");
    return;
  }
  if (!HasRight(s, real, model::RightRead)) {
    Reply(s, 550, "Read access denied.");
    return;
  }
  s.SendPath = real;
  s.RestInUse = s.RestPending;
  s.RestPending = 0;
  Launch(s, runtime::TransferSending, kSendParts);
}

void CmdSTOR(runtime::Session& s, const std::string& argument) { StartUpload(s, argument, false); }

void CmdAPPE(runtime::Session& s, const std::string& argument) { StartUpload(s, argument, true); }

void CmdABOR(runtime::Session& s, const std::string&) {
  if (TakeLastWordAndStop(s)) Reply(s, 426, "");
  s.StopTransfer();
  // The stopped thread did none of its ending: the shares and the idle countdown included.
  TransferEnded(s);
  Reply(s, 226, "");
}

}  // namespace ftp
