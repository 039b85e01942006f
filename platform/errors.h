#pragma once
// System error codes as the daemon reports them ("Error <n>" in log lines and results).
// They keep the numbering administrators know from the original platform, so every layer
// above reports failures with these numbers, and errno is mapped to them in one place.

namespace platform {

enum : long {
  ErrorSuccess = 0,
  ErrorFileNotFound = 2,
  ErrorPathNotFound = 3,
  ErrorTooManyOpenFiles = 4,
  ErrorAccessDenied = 5,
  ErrorInvalidHandle = 6,
  ErrorNotEnoughMemory = 8,
  ErrorNotSameDevice = 17,
  ErrorGenFailure = 31,
  ErrorSharingViolation = 32,
  ErrorHandleEof = 38,
  ErrorNotSupported = 50,
  ErrorFileExists = 80,
  ErrorInvalidParameter = 87,
  ErrorDiskFull = 112,
  ErrorInvalidName = 123,
  ErrorDirNotEmpty = 145,
  ErrorBusy = 170,
  ErrorAlreadyExists = 183,
  ErrorFilenameTooLong = 206,
  ErrorFileTooLarge = 223,
  ErrorMoreData = 234,
  ErrorNoMoreItems = 259,
  ErrorRegistryCorrupt = 1015,
  ErrorRegistryIoFailed = 1016,
  ErrorKeyDeleted = 1018,
  ErrorIoDevice = 1117,
  ErrorCantResolveFilename = 1921,
};

// The calling thread's last error, set by every platform call that fails.
long LastError();
void SetLastError(long code);

// The code for an errno value. `missingIsPath` picks ErrorPathNotFound over ErrorFileNotFound
// for ENOENT, for the callers that know a directory on the way was missing.
long ErrorFromErrno(int err, bool missingIsPath = false);

// Sets the last error from errno and returns false, for one-line failure paths.
bool FailWithErrno(bool missingIsPath = false);
// Sets the last error and returns false.
bool Fail(long code);

}  // namespace platform
