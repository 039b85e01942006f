/*
 * Wraps calls on the process itself and keeps no state here; the limits, thread defaults and
 * allocator settings changed hold for the whole process.
 */
#include "platform/process.h"

#include <limits.h>
#include <malloc.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/resource.h>

namespace platform {

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no NUL and cuts a long path without an error, so a full buffer counts as cut and
  // gives an empty path.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const char* value = getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool RaiseOpenFileLimit() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur == limit.rlim_max) return true;
  limit.rlim_cur = limit.rlim_max;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

bool SetThreadStackSize(std::size_t bytes) {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's thread start fails (EINVAL) once the default attributes were changed:
  // its builds keep the default size.
  (void)bytes;
  return false;
#else
  // Starts from the current defaults, so that only the stack size changes.
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) != 0) return false;
  bool set = pthread_attr_setstacksize(&attributes, bytes) == 0 &&
             pthread_setattr_default_np(&attributes) == 0;
  pthread_attr_destroy(&attributes);
  return set;
#endif
}

void BoundAllocatorMemory(unsigned arenas) {
  constexpr int kTrimThresholdBytes = 128 * 1024;
  mallopt(M_ARENA_MAX, static_cast<int>(arenas));
  mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
  // No fastbins: a small block freed to its arena merges with free neighbours at once, instead of
  // holding back the trim.
  mallopt(M_MXFAST, 0);
}

void GiveBackFreeMemory() { malloc_trim(0); }

}  // namespace platform
