#pragma once
// Password checks, at most one per core at a time, each in a checker process of its own once
// the daemon has asked for them (platform/password_checker.h says why), otherwise on the
// caller's thread. A check costs tens of milliseconds and a 16 MiB region: two hundred logins
// checked at once on their own threads queued on the kernel's changes of the one address space
// they share, and held 3 GiB meanwhile. The checks beyond the bound wait their turn.

#include <string>

namespace runtime {

// From now on checks run in checker processes, started as they are first needed. Only the
// daemon's own executable can be a checker: a test program never asks for them.
void CheckPasswordsInProcesses();

// model::PasswordMatches: an empty stored password matches only an empty one and is decided
// at once; a hash is checked in its turn while the caller waits, and a clear password from
// storage is compared after a check against no password.
bool PasswordMatches(const std::string& stored, const std::string& clear);

// platform::VerifyNoPassword in its turn: the refusal of a login that does not exist takes the
// time of a check, its wait for a turn included.
void VerifyNoPassword(const std::string& clear);

}  // namespace runtime
