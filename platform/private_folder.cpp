/*
 * Builds an absolute path from the top down, one mkdir per level, stopping at the first failure
 * and leaving the levels already made.
 */
#include "platform/private_folder.h"

#include <cerrno>

#include <sys/stat.h>

#include "platform/errors.h"

namespace platform {

namespace {

long MakeFolder(const std::string& path, mode_t mode) {
  if (mkdir(path.c_str(), mode) == 0) {
    // The umask may have taken bits the mode asks for.
    return chmod(path.c_str(), mode) == 0 ? ErrorSuccess : ErrorFromErrno(errno);
  }
  if (errno != EEXIST) return ErrorFromErrno(errno, true);
  struct stat status {};
  // stat follows links, so a link to a folder passes as one.
  if (stat(path.c_str(), &status) != 0) return ErrorFromErrno(errno, true);
  return S_ISDIR(status.st_mode) ? ErrorSuccess : ErrorAlreadyExists;
}

}  // namespace

long MakePrivateFolder(const std::string& path) {
  if (path.empty() || path[0] != '/') return ErrorPathNotFound;
  // Starting at 1 skips the root slash: "/srv/a/b" makes "/srv" and "/srv/a" here.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    long error = MakeFolder(path.substr(0, slash), 0755);
    if (error != ErrorSuccess) return error;
  }
  return MakeFolder(path, 0700);
}

}  // namespace platform
