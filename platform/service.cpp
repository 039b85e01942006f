#include "platform/service.h"

#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/process.h"

namespace platform {

std::atomic<bool> ServiceStopRequested{false};

namespace {

constexpr const char* kNotifyVariable = "NOTIFY_SOCKET";
// While a stop lasts the manager is asked for this much more time, this often.
constexpr const char* kExtendTimeout = "EXTEND_TIMEOUT_USEC=30000000";
constexpr int kExtendEveryMs = 10000;

WakeEvent& StopEvent() {
  // Never destroyed: the watcher may still signal it while the process exits.
  static WakeEvent* event = new WakeEvent;
  return *event;
}

sigset_t StopSignals(StopSignalWatch::Mode mode) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  if (mode == StopSignalWatch::Mode::Console) {
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
  }
  return set;
}

// Fills `address` from the variable's path; false for a path that does not fit.
bool NotifyAddress(const std::string& path, struct sockaddr_un& address, socklen_t& length) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() > sizeof address.sun_path - 1) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (path[0] == '@') address.sun_path[0] = '\0';
  length = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + path.size() +
                                  (path[0] == '@' ? 0 : 1));
  return true;
}

}  // namespace

int StopDescriptor() { return StopEvent().Descriptor(); }

bool StartedByServiceManager() {
  std::optional<std::string> path = EnvironmentValue(kNotifyVariable);
  return path.has_value() && !path->empty();
}

bool NotifyServiceManager(const std::string& lines) {
  std::optional<std::string> path = EnvironmentValue(kNotifyVariable);
  struct sockaddr_un address;
  socklen_t length = 0;
  if (!path || !NotifyAddress(*path, address, length)) return false;
  int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ssize_t sent;
  do {
    sent = sendto(s, lines.data(), lines.size(), MSG_NOSIGNAL,
                  reinterpret_cast<struct sockaddr*>(&address), length);
  } while (sent < 0 && errno == EINTR);
  close(s);
  return sent == static_cast<ssize_t>(lines.size());
}

StopSignalWatch::StopSignalWatch(Mode mode) : mode_(mode) {
  sigset_t set = StopSignals(mode);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signalDescriptor_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signalDescriptor_ < 0) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  StopEvent();  // created here, before any thread may look at it
}

StopSignalWatch::~StopSignalWatch() {
  quit_.Signal();
  if (thread_.joinable()) thread_.join();
  if (signalDescriptor_ >= 0) close(signalDescriptor_);
}

bool StopSignalWatch::Start() {
  if (signalDescriptor_ < 0 || thread_.joinable()) return false;
  try {
    thread_ = std::thread(&StopSignalWatch::Watch, this);
  } catch (const std::system_error&) {
    // Nobody would take them: the signals get their default action back.
    sigset_t set = StopSignals(mode_);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    return false;
  }
  return true;
}

void StopSignalWatch::Watch() {
  bool stopping = false;
  for (;;) {
    struct pollfd fds[2] = {{quit_.Descriptor(), POLLIN, 0}, {signalDescriptor_, POLLIN, 0}};
    int ready = poll(fds, 2, stopping && mode_ == Mode::Service ? kExtendEveryMs : -1);
    if (ready < 0 && errno != EINTR) return;
    if (fds[0].revents != 0) return;
    if (fds[1].revents != 0) {
      struct signalfd_siginfo info;
      while (read(signalDescriptor_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      }
      // Reported before the flag is set, so that it comes ahead of anything the stop does.
      if (!stopping && mode_ == Mode::Service) {
        NotifyServiceManager("STOPPING=1\n" + std::string(kExtendTimeout));
      }
      stopping = true;
      ServiceStopRequested = true;
      StopEvent().Signal();
    } else if (ready == 0 && stopping) {
      NotifyServiceManager(kExtendTimeout);
    }
  }
}

}  // namespace platform
