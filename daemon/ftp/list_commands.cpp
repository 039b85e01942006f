// LIST and NLST: the request is checked here; the listing thread answers and sends.

#include "ftp/list_commands.h"

#include <string>

#include "ftp/directory_commands.h"
#include "ftp/path_resolver.h"
#include "ftp/listing.h"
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
    return model::DirectoryReadable(real) ? ResolvedDirectory : ResolvedUnlistable;
  }
  return model::FileExists(real) ? ResolvedFile : ResolvedMissing;
}

}  // namespace

std::string ListPathArgument(const std::string& argument) {
  std::string::size_type at = 0;
  while (at < argument.size() && argument[at] == '-') {
    std::string::size_type blank = argument.find(' ', at);
    if (blank == std::string::npos) return "";
    at = argument.find_first_not_of(' ', blank);
    if (at == std::string::npos) return "";
  }
  return argument.substr(at);
}

}  // namespace ftp

namespace runtime {

void Session::CmdLIST(const std::string& argument, bool namesOnly) {
  std::string path = ftp::ListPathArgument(argument);
  std::string real;
  std::string shown;
  int result;
  if (path.empty()) {
    real = RealDir;
    result = ftp::JudgeCurrentDirectory(real);
  } else {
    result = ftp::ResolvePath(*this, path, real, shown, false);
  }
  if (result == ftp::ResolvedMissing) {
    Reply(550, "Path not found.");
    return;
  }
  if (result != ftp::ResolvedDirectory && result != ftp::ResolvedFile) {
    Reply(550, "Access to that path is denied.");
    return;
  }
  bool directory = result == ftp::ResolvedDirectory;
  if (!ftp::SessionHasRight(*this, directory ? real : ftp::ParentPath(real), model::RightList)) {
    Reply(550, "List access is denied.");
    return;
  }
  ftp::JoinEndedThread(*this);
  ListsDirectory = directory;
  ListPattern = directory ? real + "/*" : real;
  DataSpecified = false;
  NamesOnly = namesOnly;
  DataSocket.Close();
  if (!ftp::StartTransferThread(*this, ftp::ListThread)) Reply(451, "");
}

}  // namespace runtime
