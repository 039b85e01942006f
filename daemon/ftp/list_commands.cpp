// LIST and NLST: the request is checked here; the listing thread answers and sends.

#include "ftp/list_commands.h"

#include <string>

#include "ftp/directory_commands.h"
#include "ftp/path_resolver.h"
#include "ftp/listing.h"
#include "ftp/replies.h"
#include "ftp/transfer_thread.h"
#include "model/dir_rights.h"
#include "model/helpers.h"
#include "runtime/server.h"

namespace ftp {

namespace {

using runtime::Session;

// The current directory without an argument, judged as the resolver would judge it.
int JudgeCurrentDirectory(const std::string& real) {
  if (model::DirectoryExists(real)) {
    // An existing directory that cannot be read gets its own result, so CmdLIST answers that
    // access is denied rather than that the path is missing.
    return model::DirectoryReadable(real) ? ResolvedDirectory : ResolvedUnlistable;
  }
  return model::FileExists(real) ? ResolvedFile : ResolvedMissing;
}

}  // namespace

std::string ListPathArgument(const std::string& argument) {
  std::string::size_type at = 0;
  // Each pass drops one option word and the blanks after it: "-la docs" finds the blank at 3,
  // moves to 4 and leaves "docs"; "-la" alone has no blank and gives "".
  while (at < argument.size() && argument[at] == '-') {
    std::string::size_type blank = argument.find(' ', at);
    if (blank == std::string::npos) return "";
    at = argument.find_first_not_of(' ', blank);
    if (at == std::string::npos) return "";
  }
  return argument.substr(at);
}

bool FindListTarget(runtime::Session& s, const std::string& argument, ListTarget& target) {
  std::string path = ListPathArgument(argument);
  std::string shown;
  int result;
  if (path.empty()) {
    target.Real = s.RealDir;
    result = JudgeCurrentDirectory(target.Real);
  } else {
    result = ResolvePath(s, path, target.Real, shown, false);
  }
  if (result == ResolvedMissing) {
    Reply(s, 550, "Path not found.");
    return false;
  }
  if (result != ResolvedDirectory && result != ResolvedFile) {
    Reply(s, 550, "Access to that path is denied.");
    return false;
  }
  target.IsDirectory = result == ResolvedDirectory;
  if (!SessionHasRight(s, target.IsDirectory ? target.Real : ParentPath(target.Real),
                       model::RightList)) {
    Reply(s, 550, "List access is denied.");
    return false;
  }
  return true;
}

void CmdLIST(runtime::Session& s, const std::string& argument, bool namesOnly) {
  ListTarget target;
  if (!FindListTarget(s, argument, target)) return;
  JoinEndedThread(s);
  s.ListsDirectory = target.IsDirectory;
  s.ListPattern = target.IsDirectory ? target.Real + "/*" : target.Real;
  s.DataSpecified = false;
  s.NamesOnly = namesOnly;
  s.DataSocket.Close();
  if (!StartTransferThread(s, ListThread)) Reply(s, 451, "");
}

}  // namespace ftp
