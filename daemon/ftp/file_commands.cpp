// RNFR and RNTO (a rename in two steps), DELE and SIZE. Each resolves without commit, asks
// for its right on the directory concerned and only then touches the file system.

#include <cstdint>
#include <string>

#include "ftp/directory_commands.h"
#include "ftp/path_resolver.h"
#include "platform/file_system.h"

namespace runtime {

using ftp::ParentPath;
using ftp::SessionHasRight;

void Session::CmdRNFR(const std::string& argument) {
  std::string real;
  std::string virt;
  int result = ftp::ResolvePath(*this, argument, real, virt, false);
  if (result != ftp::ResolvedFile && result != ftp::ResolvedDirectory) {
    Reply(550, "No such file or directory.");
    return;
  }
  bool isFile = result == ftp::ResolvedFile;
  model::RightsValue wanted = isFile ? model::RightWrite : model::RightCreateDir;
  if (!SessionHasRight(*this, ParentPath(real), wanted)) {
    Reply(550, isFile ? "Write access is denied." : "Create access is denied.");
    return;
  }
  RenameIsFile = isFile;
  RenameSource = real;
  RenamePending = true;
  Reply(350, "");
}

void Session::CmdRNTO(const std::string& argument) {
  std::string real;
  std::string virt;
  bool onlyLastMissing = false;
  int result = ftp::ResolvePath(*this, argument, real, virt, false, onlyLastMissing);
  // Whatever happens from here, the next rename starts with a new RNFR.
  RenamePending = false;
  if (result == ftp::ResolvedFile) {
    Reply(553, "File already exists.");
    return;
  }
  if (result == ftp::ResolvedDirectory) {
    Reply(553, "Directory already exists.");
    return;
  }
  if (!SessionHasRight(*this, ParentPath(real),
                       RenameIsFile ? model::RightWrite : model::RightCreateDir)) {
    Reply(553, RenameIsFile ? "Write access is denied." : "Create access is denied.");
    return;
  }
  // A target through a file or a missing directory is no place for the source.
  if (!ftp::IsNewNameTarget(result, onlyLastMissing, real) ||
      !platform::MoveFile(RenameSource, real)) {
    Reply(553, "Path is busy or file system access is denied.");
    return;
  }
  Reply(250, "");
}

void Session::CmdDELE(const std::string& argument) {
  std::string real;
  std::string virt;
  if (ftp::ResolvePath(*this, argument, real, virt, false) != ftp::ResolvedFile) {
    Reply(550, "File does not exist.");
    return;
  }
  if (!SessionHasRight(*this, ParentPath(real), model::RightDelete)) {
    Reply(550, "Delete access is denied.");
    return;
  }
  if (!platform::DeleteFile(real)) {
    Reply(450, "File is busy or file system access is denied.");
    return;
  }
  Reply(250, "File successfully deleted.");
}

void Session::CmdSIZE(const std::string& argument) {
  std::string real;
  std::string virt;
  if (ftp::ResolvePath(*this, argument, real, virt, false) != ftp::ResolvedFile) {
    Reply(550, "File does not exist.");
    return;
  }
  if (!SessionHasRight(*this, ParentPath(real), model::RightRead)) {
    Reply(550, "Read access is denied.");
    return;
  }
  // Reading a size needs no exclusive access: downloads of the file leave it measurable, and
  // only a writer (an upload in any session) or a file the system will not share makes it
  // busy. Clients such as curl ask SIZE before every RETR and give up on a refusal.
  platform::File file;
  if (!file.Open(real, platform::AccessRead, platform::ShareRead,
                 platform::Disposition::OpenExisting)) {
    Reply(550, "File is busy.");
    return;
  }
  std::uint64_t size = 0;
  if (!file.Size(size)) {
    Reply(550, "File system error.");
    return;
  }
  file.Close();
  Reply(213, std::to_string(size));
}

}  // namespace runtime
