#pragma once
// What the daemon asks of its own process: where its executable is and its environment.

#include <optional>
#include <string>

namespace platform {

// The absolute host path of the running executable (empty when it cannot be read).
std::string ExecutablePath();

// The value of an environment variable, if set.
std::optional<std::string> EnvironmentValue(const std::string& name);

}  // namespace platform
