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

// Bounds what the allocator keeps resident once memory is freed; call it before the first
// thread. At most `arenas` allocation arenas: by default the C library gives up to eight per
// core to threads that allocate at once, and after a burst of connections each keeps the free
// end of its heap resident for good. That free end goes back from 128 KiB on: by default the
// bound rises with the largest block ever freed, to several hundred KiB per arena.
void BoundAllocatorMemory(unsigned arenas);

// Hands the free memory of every allocation arena back to the system. After a burst of
// connections, each of whose threads allocated from an arena of its own, the freed memory
// otherwise stays resident in those arenas. Costs a walk of the free lists: call it after
// load, not per request.
void GiveBackFreeMemory();

// The value of an environment variable, if set.
std::optional<std::string> EnvironmentValue(const std::string& name);

}  // namespace platform
