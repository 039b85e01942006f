#pragma once
// Clear passwords from storage (an older data file, or one written by hand) are hashed after
// the load, on several threads and without the model lock, so that a file of thousands of them
// keeps neither the console nor the logins waiting: until its hash is made, a login compares
// the clear password. A save hashes whatever is still clear first, so that only hashes are
// ever written.

#include "runtime/server.h"

namespace settings {

// Starts hashing every clear password of the model on threads of their own. The caller holds
// StoreLock and not ModelLock; an earlier run has been waited for (FinishClearPasswords).
void StartHashingClearPasswords(runtime::Server& server);
// Waits for the run that StartHashingClearPasswords began, then hashes whatever is still
// clear. The caller holds StoreLock and not ModelLock.
void FinishClearPasswords(runtime::Server& server);

}  // namespace settings
