#pragma once
// CWD, PWD, MKD and RMD, and what the directory and file commands share: the parent of a real
// path, the rights question asked for the logged-in user, and whether a resolved path may
// receive a new name.

#include <cstdint>
#include <string>

#include "model/dir_rights.h"
#include "runtime/session.h"

namespace ftp {

// The real path up to its last '/'; a path without '/' is its own parent.
std::string ParentPath(const std::string& realPath);

// UserHasRight for the session's user and groups, under ModelLock; false without a user.
bool SessionHasRight(runtime::Session& s, const std::string& path, model::RightsValue wanted);

// Whether a command that creates a name (MKD, STOR, APPE, RNTO) may create the one the
// resolver reached.
enum class NewName : std::uint8_t {
  Creatable,     // the resolver stopped at a missing last name (nothing beyond it, no file on
                 // the way) and that name passes IsValidFileName: no byte below 0x20 that
                 // would break a listing line, none of the characters drive paths refuse
  Refused,       // as Creatable, but the name holds such a character
  NotCreatable,  // anything else: the name exists, or the path does not lead to a place for it
};
NewName JudgeNewName(int result, bool onlyLastMissing, const std::string& realPath);

// The reason given for NewName::Refused.
inline constexpr const char* kRefusedName = "Name contains a character that is not allowed.";

// Handlers; the command table has applied their gates before they run.
void CmdCWD(runtime::Session& s, const std::string& argument);
void CmdPWD(runtime::Session& s);
void CmdMKD(runtime::Session& s, const std::string& argument);
void CmdRMD(runtime::Session& s, const std::string& argument);

}  // namespace ftp
