#pragma once
// What the daemon asks of its own process: where its executable is and its environment.

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// The absolute host path of the running executable (empty when it cannot be read).
std::string ExecutablePath();

// Raises the soft limit of open descriptors to the hard limit: every FTP session holds a few,
// and a service starts with a soft limit of 1024. False when the limits cannot be read or set.
bool RaiseOpenFileLimit();

// The stack size of every thread started from now on, std::thread's included; call it before
// the first thread. False when the size is refused (below the system's minimum), and always in
// a ThreadSanitizer build.
bool SetThreadStackSize(std::size_t bytes);

// The value of an environment variable, if set.
std::optional<std::string> EnvironmentValue(const std::string& name);

}  // namespace platform
