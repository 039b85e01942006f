#include "platform/wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/clock.h"
#include "platform/errors.h"

namespace platform {

WakeEvent::~WakeEvent() {
  int fd = fd_.load();
  if (fd >= 0) close(fd);
}

int WakeEvent::Descriptor() const {
  int fd = fd_.load();
  if (fd >= 0) return fd;
  int made = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (made < 0) {
    FailWithErrno();
    return -1;
  }
  // Two threads may both make one on the first use; the first stored is everyone's.
  if (fd_.compare_exchange_strong(fd, made)) return made;
  close(made);
  return fd;
}

void WakeEvent::Signal() {
  uint64_t one = 1;
  // A full counter already reads as signaled, so a failed write loses nothing.
  [[maybe_unused]] ssize_t n = write(Descriptor(), &one, sizeof one);
}

bool WakeEvent::Reset() {
  int fd = fd_.load();
  if (fd < 0) return false;  // never signalled
  uint64_t count;
  return read(fd, &count, sizeof count) == sizeof count;
}

bool WakeEvent::IsSignaled() const {
  int fd = fd_.load();
  return fd >= 0 && WaitReadable({fd}, 0) > 0;
}

int WaitReadable(std::initializer_list<int> descriptors, int timeoutMs) {
  unsigned ready = 0;
  unsigned ended = 0;
  return WaitReadable(descriptors, timeoutMs, ready, ended);
}

int WaitReadable(std::initializer_list<int> descriptors, int timeoutMs, unsigned& ready,
                 unsigned& ended) {
  struct pollfd fds[8];
  unsigned places[8];
  nfds_t count = 0;
  unsigned place = 0;
  for (int fd : descriptors) {
    if (fd >= 0 && count < 8) {
      fds[count].fd = fd;
      // A far end's close is also readable, so asking for it wakes no wait sooner.
      fds[count].events = POLLIN | POLLRDHUP;
      fds[count].revents = 0;
      places[count] = place;
      ++count;
    }
    ++place;
  }
  ready = 0;
  ended = 0;
  WaitBound bound(timeoutMs);
  for (;;) {
    int result = poll(fds, count, bound.RemainingMs());
    if (result >= 0) {
      for (nfds_t i = 0; i < count; ++i) {
        if (fds[i].revents != 0) ready |= 1u << places[i];
        if ((fds[i].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) {
          ended |= 1u << places[i];
        }
      }
      return result;
    }
    if (errno != EINTR) {
      FailWithErrno();
      return -1;
    }
  }
}

}  // namespace platform
