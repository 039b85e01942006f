#include "platform/password_checker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/hash_region.h"
#include "platform/password_hash.h"

extern char** environ;

namespace platform {

namespace {

// A request is the hash, a zero byte and the clear text; a control line is far shorter.
constexpr std::size_t kLongestRequest = 64 * 1024;
// A check takes tens of milliseconds; a checker silent for this long is stuck or stopped.
constexpr int kAnswerMs = 30000;
// A checker keeps its hashing region while checks follow each other, and gives it back once
// none came for this long.
constexpr int kKeepRegionMs = 1000;

bool ReadyWithin(int channel, int ms) {
  struct pollfd waited = {channel, POLLIN, 0};
  for (;;) {
    int ready = poll(&waited, 1, ms);
    if (ready >= 0 || errno != EINTR) return ready > 0;
  }
}

// Waits for the next request; the hashing region goes back when checks pause.
void AwaitRequest(int channel) {
  if (ReadyWithin(channel, kKeepRegionMs)) return;
  ReleaseKeptHashRegion();
  ReadyWithin(channel, -1);
}

}  // namespace

int RunPasswordChecker(int channel) {
  // Started as /proc/self/exe, it would be listed as "exe".
  prctl(PR_SET_NAME, "VortanDaemon", 0, 0, 0);
  for (int ignored : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(ignored, SIG_IGN);
  KeepHashRegions();
  std::vector<char> buffer(kLongestRequest + 1);
  for (;;) {
    AwaitRequest(channel);
    ssize_t n = recv(channel, buffer.data(), buffer.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    std::string request(buffer.data(), static_cast<std::size_t>(n));
    explicit_bzero(buffer.data(), static_cast<std::size_t>(n));
    char answer = '0';
    std::string::size_type split = request.find('\0');
    if (split != std::string::npos && request.size() <= kLongestRequest) {
      std::string hash = request.substr(0, split);
      std::string clear = request.substr(split + 1);
      if (hash.empty()) {
        VerifyNoPassword(clear);
      } else if (VerifyPassword(clear, hash)) {
        answer = '1';
      }
      explicit_bzero(clear.data(), clear.size());
    }
    explicit_bzero(request.data(), request.size());
    if (send(channel, &answer, 1, MSG_NOSIGNAL) != 1) return 0;
  }
}

PasswordChecker::~PasswordChecker() { Stop(); }

std::optional<bool> PasswordChecker::Verify(const std::string& clear, const std::string& hash) {
  // The zero byte ends the hash in a request; a hash that held one matches nothing anyway.
  if (hash.find('\0') != std::string::npos || hash.size() + 1 + clear.size() > kLongestRequest) {
    return std::nullopt;
  }
  if (channel_ < 0 && !Start()) return std::nullopt;
  std::string request = hash;
  request += '\0';
  request += clear;
  ssize_t sent = send(channel_, request.data(), request.size(), MSG_NOSIGNAL);
  explicit_bzero(request.data(), request.size());
  char answer = 0;
  if (sent == static_cast<ssize_t>(request.size()) && ReadyWithin(channel_, kAnswerMs) &&
      recv(channel_, &answer, 1, 0) == 1) {
    return answer == '1';
  }
  Stop();
  return std::nullopt;
}

bool PasswordChecker::Start() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Its channel as standard input, nothing to say on standard output; standard error stays
  // the daemon's, for what the C library or a sanitizer has to report. No other descriptor
  // of the daemon's (a client's connection) may stay open in it.
  posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // The daemon blocks its stop signals for a signal descriptor: the checker starts with none
  // blocked and ignores them itself.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  char name[] = "VortanDaemon";
  std::string argument = kPasswordCheckerArgument;
  char* arguments[] = {name, argument.data(), nullptr};
  pid_t process = -1;
  // The running executable itself, even when its file was replaced since it started.
  int failed = posix_spawn(&process, "/proc/self/exe", &actions, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pair[1]);
  if (failed != 0) {
    close(pair[0]);
    return false;
  }
  channel_ = pair[0];
  process_ = process;
  return true;
}

void PasswordChecker::Stop() {
  if (channel_ < 0) return;
  close(channel_);
  channel_ = -1;
  // Closing the channel ends a checker that waits; one that is stuck is ended outright.
  kill(process_, SIGKILL);
  while (waitpid(process_, nullptr, 0) < 0 && errno == EINTR) {
  }
  process_ = -1;
}

}  // namespace platform
