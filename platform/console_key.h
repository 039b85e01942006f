#pragma once
// A wait for one key on the daemon's console. On a terminal it reads one key without echo
// and restores the terminal afterwards; on a pipe one byte counts as a key (tests press keys
// that way). Standard input at its end (a service's /dev/null, a closed pipe) never reports a
// key: the wait then only ends by its bound or by Cancel, without spinning.

#include "platform/wait.h"

namespace platform {

class ConsoleKeyWait {
 public:
  enum : int { TimedOut = -1, Cancelled = -2 };

  // The character of the key (0 to 255), TimedOut after `timeoutMs` (-1: no bound), or
  // Cancelled once Cancel was called.
  int Wait(int timeoutMs);
  // Ends a Wait on another thread; any thread may call it.
  void Cancel() { cancel_.Signal(); }

 private:
  WakeEvent cancel_;
};

}  // namespace platform
