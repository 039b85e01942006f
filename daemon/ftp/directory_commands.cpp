// CWD, PWD, MKD and RMD: moving through the tree and shaping it, one reply each. CDUP is CWD
// with ".." in the command table.

#include "ftp/directory_commands.h"

#include <cstdint>
#include <mutex>

#include "ftp/path_resolver.h"
#include "ftp/replies.h"
#include "model/link_entries.h"
#include "model/user_node.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "runtime/server.h"

namespace ftp {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

std::string LastName(const std::string& realPath) {
  std::string::size_type slash = realPath.rfind('/');
  return slash == std::string::npos ? realPath : realPath.substr(slash + 1);
}

struct Refusal {
  int Result;
  const char* Text;
};

// CWD's answer to every result but a directory.
constexpr Refusal kCwdRefusals[] = {
    {ResolvedMissing, "No such directory."},
    {ResolvedUnlistable, "Access is denied."},
    {ResolvedOutside, "Access is denied."},
    {ResolvedFile, "Path is a file."},
};

const char* CwdRefusal(int result) {
  for (const Refusal& r : kCwdRefusals) {
    if (r.Result == result) return r.Text;
  }
  return "Access is denied.";
}

// MKD's answer for a path that names nothing it could create.
const char* MkdRefusal(int result) {
  switch (result) {
    case ResolvedDirectory: return "Directory already exists.";
    case ResolvedFile: return "File already exists.";
    default: return "Directory cannot be created.";
  }
}

// RMD's answer when the removal fails, by the file layer's error. What no retry can change
// (a directory with entries, a file) is final; a directory in use may be free later, and
// clients retry 4xx answers.
struct RemoveFailure {
  long Error;
  std::uint16_t Code;
};

constexpr RemoveFailure kRemoveFailures[] = {
    {platform::ErrorDirNotEmpty, 550},
    {platform::ErrorPathNotFound, 550},
};

std::uint16_t RemoveFailureCode(long error) {
  for (const RemoveFailure& f : kRemoveFailures) {
    if (f.Error == error) return f.Code;
  }
  return 450;
}

}  // namespace

std::string ParentPath(const std::string& realPath) {
  std::string::size_type slash = realPath.rfind('/');
  return slash == std::string::npos ? realPath : realPath.substr(0, slash);
}

bool SessionHasRight(runtime::Session& s, const std::string& path, model::RightsValue wanted) {
  if (s.Server == nullptr || s.User == nullptr) return false;
  Lock model(s.Server->ModelLock);
  return model::UserHasRight(*s.User, s.Groups, path, wanted);
}

NewName JudgeNewName(int result, bool onlyLastMissing, const std::string& realPath) {
  if (result != ResolvedMissing || !onlyLastMissing) return NewName::NotCreatable;
  return model::IsValidFileName(LastName(realPath)) ? NewName::Creatable : NewName::Refused;
}

void CmdCWD(runtime::Session& s, const std::string& argument) {
  std::string real;
  std::string virt;
  int result = ResolvePath(s, argument, real, virt, true);
  if (result != ResolvedDirectory) {
    Reply(s, 550, CwdRefusal(result));
    return;
  }
  {
    // The administration thread reads VirtualDir for its connection report.
    std::lock_guard<std::recursive_mutex> sessions(s.Server->SessionsLock);
    s.VirtualDir = virt;
    s.RealDir = real;
  }
  Reply(s, 250, "Working directory changed to \"" + virt + "/\".");
  PushEvent(s, "WorkingDir", virt + "/");
}

void CmdPWD(runtime::Session& s) {
  Reply(s, 257, "\"" + s.VirtualDir + "/\" is current working directory.");
}

void CmdMKD(runtime::Session& s, const std::string& argument) {
  std::string real;
  std::string virt;
  bool onlyLastMissing = false;
  int result = ResolvePath(s, argument, real, virt, false, onlyLastMissing);
  if (!SessionHasRight(s, ParentPath(real), model::RightCreateDir)) {
    Reply(s, 550, "Create access is denied.");
    return;
  }
  // Only the argument's own last name is made: "a/b/c" with "a/b" missing is refused.
  switch (JudgeNewName(result, onlyLastMissing, real)) {
    case NewName::Refused:
      Reply(s, 550, kRefusedName);
      return;
    case NewName::NotCreatable:
      Reply(s, 550, MkdRefusal(result));
      return;
    case NewName::Creatable:
      break;
  }
  if (!platform::CreateDirectory(real)) {
    Reply(s, 550, "Directory cannot be created.");
    return;
  }
  Reply(s, 257, "\"" + virt + "/" + LastName(real) + "/\" has been created.");
}

void CmdRMD(runtime::Session& s, const std::string& argument) {
  std::string real;
  std::string virt;
  int result = ResolvePath(s, argument, real, virt, false);
  if (result == ResolvedMissing) {
    Reply(s, 550, "No such directory.");
    return;
  }
  if (result == ResolvedOutside) {
    Reply(s, 550, "Access is denied.");
    return;
  }
  if (!SessionHasRight(s, ParentPath(real), model::RightRemoveDir)) {
    Reply(s, 550, "Remove access is denied.");
    return;
  }
  if (!platform::RemoveDirectory(real)) {
    Reply(s, RemoveFailureCode(platform::LastError()), "Directory is busy.");
    return;
  }
  Reply(s, 250, "Directory has been successfully removed.");
}

}  // namespace ftp
