#pragma once
// Password checks in processes of their own. A yescrypt check maps, fills and unmaps a region of
// 16 MiB; the threads of one process share one address space, whose mappings the kernel changes
// one at a time, so checks on many threads of the daemon queued on that rather than hashing.
// A checker is the daemon's own executable started with kPasswordCheckerArgument: it answers
// one check at a time over a socket pair and ends when the daemon closes its end or ends.

#include <optional>
#include <string>

namespace platform {

inline constexpr const char* kPasswordCheckerArgument = "--password-checker";

// A checker's body: answers every check that arrives on `channel` (standard input in a checker
// process) until the other end closes. Ignores the terminal's and the service manager's stop
// signals: the daemon ends its checkers by closing their channels.
int RunPasswordChecker(int channel);

// One checker process, started by the first check; one check at a time.
class PasswordChecker {
 public:
  PasswordChecker() = default;
  // Closes the channel and reaps the process.
  ~PasswordChecker();
  PasswordChecker(const PasswordChecker&) = delete;
  PasswordChecker& operator=(const PasswordChecker&) = delete;

  // VerifyPassword(clear, hash) in the checker process, or VerifyNoPassword(clear) for an empty
  // `hash`. Nothing when no checker could be started or it did not answer: the caller checks
  // on its own thread, and the next call starts a new checker.
  std::optional<bool> Verify(const std::string& clear, const std::string& hash);

 private:
  bool Start();
  void Stop();

  int channel_ = -1;
  int process_ = -1;
};

}  // namespace platform
