// RNFR and RNTO (a rename in two steps), DELE, SIZE and MDTM. Each resolves without commit, asks
// for its right on the directory concerned and only then touches the file system.

#include "ftp/file_commands.h"

#include <cstdint>
#include <string>

#include "ftp/directory_commands.h"
#include "ftp/path_resolver.h"
#include "ftp/replies.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace ftp {

namespace {

// SIZE's and MDTM's first steps: the argument must name a file in a directory the user may
// read; false after the refusal.
bool FindReadableFile(runtime::Session& s, const std::string& argument, std::string& real) {
  std::string virt;
  if (ResolvePath(s, argument, real, virt, false) != ResolvedFile) {
    Reply(s, 550, "File does not exist.");
    return false;
  }
  if (!SessionHasRight(s, ParentPath(real), model::RightRead)) {
    Reply(s, 550, "Read access is denied.");
    return false;
  }
  return true;
}

}  // namespace

void CmdRNFR(runtime::Session& s, const std::string& argument) {
  std::string real;
  std::string virt;
  int result = ResolvePath(s, argument, real, virt, false);
  if (result != ResolvedFile && result != ResolvedDirectory) {
    Reply(s, 550, "No such file or directory.");
    return;
  }
  bool isFile = result == ResolvedFile;
  model::RightsValue wanted = isFile ? model::RightWrite : model::RightCreateDir;
  if (!SessionHasRight(s, ParentPath(real), wanted)) {
    Reply(s, 550, isFile ? "Write access is denied." : "Create access is denied.");
    return;
  }
  s.RenameIsFile = isFile;
  s.RenameSource = real;
  s.RenamePending = true;
  Reply(s, 350, "");
}

void CmdRNTO(runtime::Session& s, const std::string& argument) {
  std::string real;
  std::string virt;
  bool onlyLastMissing = false;
  int result = ResolvePath(s, argument, real, virt, false, onlyLastMissing);
  // Whatever happens from here, the next rename starts with a new RNFR.
  s.RenamePending = false;
  if (result == ResolvedFile) {
    Reply(s, 553, "File already exists.");
    return;
  }
  if (result == ResolvedDirectory) {
    Reply(s, 553, "Directory already exists.");
    return;
  }
  if (!SessionHasRight(s, ParentPath(real),
                       s.RenameIsFile ? model::RightWrite : model::RightCreateDir)) {
    Reply(s, 553, s.RenameIsFile ? "Write access is denied." : "Create access is denied.");
    return;
  }
  // A target through a file or a missing directory is no place for the source.
  NewName target = JudgeNewName(result, onlyLastMissing, real);
  if (target == NewName::Refused) {
    Reply(s, 553, kRefusedName);
    return;
  }
  if (target != NewName::Creatable || !platform::MoveFile(s.RenameSource, real)) {
    Reply(s, 553, "Path is busy or file system access is denied.");
    return;
  }
  Reply(s, 250, "");
}

void CmdDELE(runtime::Session& s, const std::string& argument) {
  std::string real;
  std::string virt;
  if (ResolvePath(s, argument, real, virt, false) != ResolvedFile) {
    Reply(s, 550, "File does not exist.");
    return;
  }
  if (!SessionHasRight(s, ParentPath(real), model::RightDelete)) {
    Reply(s, 550, "Delete access is denied.");
    return;
  }
  if (!platform::DeleteFile(real)) {
    Reply(s, 450, "File is busy or file system access is denied.");
    return;
  }
  Reply(s, 250, "File successfully deleted.");
}

void CmdSIZE(runtime::Session& s, const std::string& argument) {
  std::string real;
  if (!FindReadableFile(s, argument, real)) return;
  // Reading a size needs no exclusive access: downloads of the file leave it measurable, and
  // only a writer (an upload in any session) or a file the system will not share makes it
  // busy. Clients such as curl ask SIZE before every RETR and give up on a refusal.
  platform::File file;
  if (!file.Open(real, platform::AccessRead, platform::ShareRead,
                 platform::Disposition::OpenExisting)) {
    Reply(s, 550, "File is busy.");
    return;
  }
  std::uint64_t size = 0;
  if (!file.Size(size)) {
    Reply(s, 550, "File system error.");
    return;
  }
  file.Close();
  Reply(s, 213, std::to_string(size));
}

std::string ModificationTimeText(std::int64_t unixSeconds) {
  platform::LocalTime t = platform::ToUniversalTime(unixSeconds);
  std::string text;
  for (unsigned field : {unsigned{t.Year}, unsigned{t.Month}, unsigned{t.Day}, unsigned{t.Hour},
                         unsigned{t.Minute}, unsigned{t.Second}}) {
    std::string digits = std::to_string(field);
    text += std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits;
  }
  return text;
}

void CmdMDTM(runtime::Session& s, const std::string& argument) {
  std::string real;
  if (!FindReadableFile(s, argument, real)) return;
  platform::DirEntry entry;
  if (!platform::GetEntry(real, entry)) {
    Reply(s, 550, "File system error.");
    return;
  }
  Reply(s, 213, ModificationTimeText(entry.ModifiedTime));
}

}  // namespace ftp
