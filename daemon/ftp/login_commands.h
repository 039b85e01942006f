#pragma once
// USER, PASS, REIN and QUIT, and what the login commands share with the command table and
// the end of a connection.

#include <string>

#include "runtime/session.h"

namespace ftp {

// Handlers; the command table has applied their gates before they run.
void CmdUSER(runtime::Session& s, const std::string& argument);
void CmdPASS(runtime::Session& s, const std::string& argument);
void CmdREIN(runtime::Session& s);
void CmdQUIT(runtime::Session& s);

// Gives back the references on the held user and its groups (under ModelLock) and clears
// User. Nothing happens when no user is held.
void ReleaseHeldUser(runtime::Session& session);

// The end of the control connection that QUIT asks for: now when no transfer runs, otherwise
// once the running transfer has ended (CloseAfterTransfer).
void CloseLikeQuit(runtime::Session& session);

// How much later a wrong password is answered (1000 ms); only tests shorten it (negative: the
// usual delay).
void SetWrongPasswordDelayForTests(int ms);

}  // namespace ftp
