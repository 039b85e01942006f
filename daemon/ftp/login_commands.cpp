// USER, PASS, REIN and QUIT, the login decision they share, and the logout.

#include "ftp/login_commands.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "ftp/connection_thread.h"
#include "ftp/replies.h"
#include "model/user_node.h"
#include "platform/clock.h"
#include "platform/wait.h"
#include "runtime/password_checks.h"
#include "runtime/server.h"

namespace ftp {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// A wrong password is answered a second late, as long-trusted servers do: a guesser gets one
// answer a second per connection, and only this connection's thread waits for it. The third
// wrong password on one connection ends it.
constexpr int kWrongPasswordDelayMs = 1000;
constexpr int kWrongPasswordsPerConnection = 3;
std::atomic<int> wrongPasswordDelayMs{kWrongPasswordDelayMs};

// Until the delay has passed; false when the connection is to end meanwhile (a stop, a
// disconnect by the administration), which ends the wait at once.
bool WaitOutWrongPassword(runtime::Session& s) {
  std::uint64_t deadline = platform::TickCount() + static_cast<std::uint64_t>(wrongPasswordDelayMs);
  bool woken = false;
  bool waited = true;
  for (;;) {
    if (s.DisconnectRequested) {
      waited = false;
      break;
    }
    std::uint64_t now = platform::TickCount();
    if (now >= deadline) break;
    // A wake for something else (the end of a transfer) is taken so that this wait does not
    // spin, and given back below for the command loop.
    if (platform::WaitReadable({s.Wake.Descriptor()}, static_cast<int>(deadline - now)) > 0 &&
        !s.DisconnectRequested) {
      woken = s.Wake.Reset() || woken;
    }
  }
  if (woken) s.Wake.Signal();
  return waited;
}

// The answer to a password that logs nobody in.
void RefusePassword(runtime::Session& s) {
  ++s.FailedPasswords;
  if (!WaitOutWrongPassword(s)) return;
  Reply(s, 530, "");
  if (s.FailedPasswords < kWrongPasswordsPerConnection) return;
  Reply(s, 421, "Too many wrong passwords. ");
  s.ControlSocket.Close();
}

// With ModelLock held: has this login reached the user's own connection limits? Both counts
// include the login being made.
bool UserLimitReached(runtime::Session& s, const model::UserNode& user) {
  if (user.MaxUsers == 0 && user.MaxUsersPerIP == 0) return false;
  std::string address = s.ControlSocket.PeerAddress();
  std::uint32_t everywhere = 1;
  std::uint32_t fromHere = 1;
  Lock sessions(s.Server->SessionsLock);
  for (runtime::Session& other : s.Server->Sessions) {
    if (!other.LoggedIn || other.User != &user) continue;
    ++everywhere;
    if (other.ControlSocket.PeerAddress() == address) ++fromHere;
  }
  auto maxUsers = static_cast<std::uint32_t>(user.MaxUsers);
  auto maxPerIp = static_cast<std::uint32_t>(user.MaxUsersPerIP);
  return (maxUsers != 0 && maxUsers < everywhere) || (maxPerIp != 0 && maxPerIp < fromHere);
}

// With ModelLock held: the refusal text of this login, empty when it may proceed.
std::string LoginRefusal(runtime::Session& s, const model::UserNode& user,
                         const std::string& name) {
  if (user.Disabled) return "Account " + name + " is disabled.";
  if (!model::UserIpAllowed(user, s.Groups, s.ControlSocket.PeerAddress())) {
    return "Access to this server is denied.";
  }
  if (UserLimitReached(s, user)) return "Maximum connections for user exceeded.";
  return {};
}

// With ModelLock held: the session takes on the user's settings and is logged in.
void CompleteLogin(runtime::Session& s, const model::UserNode& user) {
  s.AwaitingPass = false;
  s.Locked = user.LockInStartPath;
  s.StartPath = user.StartPath;
  s.RealDir = user.StartPath;
  s.LevelStack.clear();
  s.SessionTimer = DeadlineAfterMinutes(user.SessionTimeOut);
  // A client that logs in and then says nothing is timed out as well.
  s.IdleTimer = DeadlineAfterMinutes(user.IdleTimeOut);
  s.Guest.Release();
  Lock sessions(s.Server->SessionsLock);
  s.LoggedIn = true;
  s.VirtualDir = s.Locked ? "" : s.StartPath;
}

}  // namespace

void ReleaseHeldUser(runtime::Session& s) {
  Lock model(s.Server->ModelLock);
  if (s.User == nullptr) return;
  s.Server->ReleaseUser(s.User, s.Groups);
  Lock sessions(s.Server->SessionsLock);
  s.User = nullptr;
}

void CloseLikeQuit(runtime::Session& s) {
  if (s.TransferState == runtime::TransferNone) {
    s.ControlSocket.Close();
  } else {
    s.CloseAfterTransfer = true;
  }
}

namespace {

// Lets the user go and resets the login-bound state; keeps directories, timers, data ports.
void Logout(runtime::Session& s) {
  bool wasLoggedIn;
  {
    std::lock_guard<std::recursive_mutex> model(s.Server->ModelLock);
    std::lock_guard<std::recursive_mutex> sessions(s.Server->SessionsLock);
    wasLoggedIn = s.LoggedIn;
    ReleaseHeldUser(s);
    s.Type = 'A';
    s.Mode = 'S';
    s.Structure = 'F';
    s.LoggedIn = false;
    s.Locked = true;
    s.DataSpecified = false;
    s.AwaitingPass = false;
    s.RenamePending = false;
    s.EpsvOnly = false;
  }
  if (!wasLoggedIn) return;
  // Counted again among the connections not logged in, even above their bounds: those hold
  // back new connections only.
  s.Server->Guests.Readmit(s.ControlSocket.PeerAddress(), s.Guest);
  // The server thread may be waiting for nobody to be logged in.
  s.Server->ServerWake.Signal();
}

// The admission checks and completion shared by USER (atPass false) and PASS.
void AdmitLogin(runtime::Session& s, const std::string& name, bool atPass) {
  std::string refusal;
  std::string login;
  {
    std::lock_guard<std::recursive_mutex> model(s.Server->ModelLock);
    refusal = LoginRefusal(s, *s.User, name);
    if (refusal.empty()) {
      CompleteLogin(s, *s.User);
      login = s.User->Login;
    } else {
      ReleaseHeldUser(s);
      if (atPass) s.AwaitingPass = false;
    }
  }
  if (!refusal.empty()) {
    Reply(s, 530, refusal);
    return;
  }
  PushEvent(s, "Login", login);
  PushEvent(s, "WorkingDir", s.VirtualDir + "/");
  PushEvent(s, "Transfer", "0");
  Reply(s, 230, "");
}

}  // namespace

void CmdUSER(runtime::Session& s, const std::string& argument) {
  if (s.LoggedIn) Logout(s);
  bool goingDown;
  bool anonymousBarred;
  {
    std::lock_guard<std::recursive_mutex> model(s.Server->ModelLock);
    goingDown = s.Server->Options.Offline && s.Server->Options.StopAfterLogoff;
    anonymousBarred = !s.Server->Options.AllowAnonymous;
  }
  if (goingDown) {
    Reply(s, 421, "Service is going down. ");
    CloseLikeQuit(s);
    return;
  }
  if (anonymousBarred && model::LoweredKey(argument) == "anonymous") {
    Reply(s, 530, "No Anonymous connections allowed on this server.");
    return;
  }
  std::string emptyPasswordKey;
  {
    std::lock_guard<std::recursive_mutex> model(s.Server->ModelLock);
    ReleaseHeldUser(s);
    model::UserNode* found = s.Server->AcquireUser(argument, s.Groups);
    {
      std::lock_guard<std::recursive_mutex> sessions(s.Server->SessionsLock);
      s.User = found;
    }
    if (found != nullptr && found->LoginCaseSensitive && found->Login != argument) {
      // The client is not told that the letter case refused the login.
      ReleaseHeldUser(s);
    } else if (found != nullptr && found->Password.empty()) {
      emptyPasswordKey = found->LoginKey;
    }
    if (emptyPasswordKey.empty()) s.AwaitingPass = true;
  }
  if (!emptyPasswordKey.empty()) {
    AdmitLogin(s, emptyPasswordKey, false);
    return;
  }
  Reply(s, 331, "");
}

void CmdPASS(runtime::Session& s, const std::string& argument) {
  // The check costs tens of milliseconds, so it runs on a copy without ModelLock, which every
  // command of every session and the administration take. An unknown login pays for a check
  // as well, so that its 530 comes as late as that of a wrong password.
  std::string stored;
  {
    std::lock_guard<std::recursive_mutex> model(s.Server->ModelLock);
    if (s.User != nullptr) stored = s.User->Password;
  }
  if (s.User == nullptr) {
    runtime::VerifyNoPassword(argument);
    RefusePassword(s);
    return;
  }
  bool matches = runtime::PasswordMatches(stored, argument);
  // A clear password from storage that was hashed meanwhile is still the one checked.
  if (matches && model::IsClearPassword(stored)) {
    std::string current;
    {
      std::lock_guard<std::recursive_mutex> model(s.Server->ModelLock);
      current = s.User->Password;
    }
    if (current != stored) {
      matches = runtime::PasswordMatches(current, argument);
      stored = current;
    }
  }
  std::string login;
  {
    std::lock_guard<std::recursive_mutex> model(s.Server->ModelLock);
    // The held reference keeps a user deleted meanwhile, who may still log in; a password
    // changed meanwhile was not the one checked, so the attempt counts as a wrong one.
    if (matches && s.User->Password == stored) {
      login = s.User->Login;
    } else {
      ReleaseHeldUser(s);
      s.AwaitingPass = false;
    }
  }
  if (login.empty()) {
    RefusePassword(s);
    return;
  }
  AdmitLogin(s, login, true);
}

void SetWrongPasswordDelayForTests(int ms) {
  wrongPasswordDelayMs = ms < 0 ? kWrongPasswordDelayMs : ms;
}

void CmdREIN(runtime::Session& s) {
  Logout(s);
  PushEvent(s, "Login", "");
  PushEvent(s, "WorkingDir", "");
  Reply(s, 220, "");
}

void CmdQUIT(runtime::Session& s) {
  PushEvent(s, "Login", "");
  PushEvent(s, "WorkingDir", "");
  Reply(s, 221, "");
  CloseLikeQuit(s);
}

}  // namespace ftp
