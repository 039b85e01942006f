/*
 * Keeps a last error code for each thread and translates errno into the daemon's numbering; the
 * two failure helpers store a code and return false, so a caller can return their result directly.
 */
#include "platform/errors.h"

#include <cerrno>

namespace platform {

namespace {
thread_local long lastError = ErrorSuccess;
}

long LastError() { return lastError; }

void SetLastError(long code) { lastError = code; }

// Only translates: the stored code stays as it was. The flag matters for ENOENT alone.
long ErrorFromErrno(int err, bool missingIsPath) {
  switch (err) {
    case 0: return ErrorSuccess;
    case ENOENT: return missingIsPath ? ErrorPathNotFound : ErrorFileNotFound;
    case ENOTDIR: return ErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ErrorAccessDenied;
    case EBUSY:
    case ETXTBSY: return ErrorSharingViolation;
    case EEXIST: return ErrorFileExists;
    case ENOTEMPTY: return ErrorDirNotEmpty;
    case ENOSPC:
    case EDQUOT: return ErrorDiskFull;
    case EXDEV: return ErrorNotSameDevice;
    case ENAMETOOLONG: return ErrorFilenameTooLong;
    case EINVAL: return ErrorInvalidParameter;
    case EMFILE:
    case ENFILE: return ErrorTooManyOpenFiles;
    case ENOMEM: return ErrorNotEnoughMemory;
    case EBADF: return ErrorInvalidHandle;
    case EFBIG: return ErrorFileTooLarge;
    case ELOOP: return ErrorCantResolveFilename;
    case EOPNOTSUPP: return ErrorNotSupported;
    case EIO: return ErrorIoDevice;
    // Several errno values share a code and unlisted ones end here, so errno cannot be recovered
    // from the result.
    default: return ErrorGenFailure;
  }
}

// Call it directly after the failed call, since a cleanup call in between may change errno.
bool FailWithErrno(bool missingIsPath) {
  lastError = ErrorFromErrno(errno, missingIsPath);
  return false;
}

bool Fail(long code) {
  lastError = code;
  return false;
}

}  // namespace platform
