#pragma once
// Lines for whoever watches the daemon run: its terminal in console mode, the journal when it
// runs as a service (systemd takes the service's standard error into the journal).

#include <string>

namespace platform {

// Writes `line` and a line feed to standard error as one piece, so that the lines of threads
// writing at the same time never mix. False when it could not be written in full; a closed
// or broken standard error costs the caller nothing more.
bool WriteStandardErrorLine(const std::string& line);

}  // namespace platform
