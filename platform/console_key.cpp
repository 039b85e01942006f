#include "platform/console_key.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "platform/clock.h"

namespace platform {

namespace {

// Once standard input has ended it never delivers a key again; polling it would return at
// once for ever, so later waits watch only their bound and the cancel event.
std::atomic<bool> inputEnded{false};

// Non-canonical, no echo, for the lifetime of the object; a pipe is left alone.
class RawTerminal {
 public:
  RawTerminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    struct termios raw = saved_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  struct termios saved_ {};
  bool active_ = false;
};

}  // namespace

int ConsoleKeyWait::Wait(int timeoutMs) {
  RawTerminal terminal;
  WaitBound bound(timeoutMs);
  for (;;) {
    struct pollfd fds[2] = {{cancel_.Descriptor(), POLLIN, 0},
                            {inputEnded ? -1 : STDIN_FILENO, POLLIN, 0}};
    int ready = poll(fds, 2, bound.RemainingMs());
    if (ready < 0 && errno != EINTR) return TimedOut;
    if (fds[0].revents != 0) return Cancelled;
    if (fds[1].revents != 0) {
      unsigned char key = 0;
      ssize_t n = read(STDIN_FILENO, &key, 1);
      if (n == 1) return key;
      if (n == 0 || (errno != EINTR && errno != EAGAIN)) inputEnded = true;
    }
    if (ready == 0 && bound.RemainingMs() == 0) return TimedOut;
  }
}

}  // namespace platform
