#pragma once
// Turns a client's path into the real path the file system is asked about and the virtual
// path the client is shown, walking it one name at a time through the real tree, the
// server's virtual paths and its links. A locked user stays inside its start path except
// through a virtual path. The resolver never changes VirtualDir or RealDir, sends nothing and
// logs nothing; only a committing call (CWD, CDUP) may change LevelStack.

#include <string>

#include "runtime/session.h"

namespace ftp {

// What the path names.
inline constexpr int ResolvedFile = -1;       // real: the file; virtual: its directory
inline constexpr int ResolvedDirectory = 0;   // real and virtual: the directory
// Something on the way is missing, or a name follows a file. Real: up to and including the
// first missing name, or the file; virtual: up to the last directory reached.
inline constexpr int ResolvedMissing = 1;
// A directory on the way cannot be listed (both paths name it), or commit was refused the
// List right (both paths as for a directory or a file).
inline constexpr int ResolvedUnlistable = 2;
// A link leads a locked user out of its start path; both paths as reached before the link.
inline constexpr int ResolvedOutside = 3;

// `clientPath` may be empty; '\' separates like '/'. Both outputs are overwritten. `commit`
// only for CWD and CDUP: it asks for the List right on the result (except for the root given
// as "/" alone) and, for a directory granted, records how to climb back out in LevelStack.
// Takes ModelLock itself for every read of the trees and rights.
int ResolvePath(runtime::Session& session, const std::string& clientPath, std::string& realPath,
                std::string& virtualPath, bool commit);

// As above; `onlyLastMissing` is set for ResolvedMissing when the missing name is the path's
// last (a trailing separator aside) and no name followed a file, so that a caller creating
// that name may; it is false for every other outcome. "a/b" with "a" missing, "a/." and
// "file/x" are therefore not creatable.
int ResolvePath(runtime::Session& session, const std::string& clientPath, std::string& realPath,
                std::string& virtualPath, bool commit, bool& onlyLastMissing);

}  // namespace ftp
