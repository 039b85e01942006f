#include "platform/wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/clock.h"
#include "platform/errors.h"

namespace platform {

WakeEvent::WakeEvent() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeEvent::~WakeEvent() {
  if (fd_ >= 0) close(fd_);
}

void WakeEvent::Signal() {
  uint64_t one = 1;
  // A full counter already reads as signaled, so a failed write loses nothing.
  [[maybe_unused]] ssize_t n = write(fd_, &one, sizeof one);
}

bool WakeEvent::Reset() {
  uint64_t count;
  return read(fd_, &count, sizeof count) == sizeof count;
}

bool WakeEvent::IsSignaled() const { return WaitReadable({fd_}, 0) > 0; }

int WaitReadable(std::initializer_list<int> descriptors, int timeoutMs) {
  struct pollfd fds[8];
  nfds_t count = 0;
  for (int fd : descriptors) {
    if (fd < 0 || count == 8) continue;
    fds[count].fd = fd;
    fds[count].events = POLLIN;
    fds[count].revents = 0;
    ++count;
  }
  WaitBound bound(timeoutMs);
  for (;;) {
    int ready = poll(fds, count, bound.RemainingMs());
    if (ready >= 0) return ready;
    if (errno != EINTR) {
      FailWithErrno();
      return -1;
    }
  }
}

}  // namespace platform
