#include "platform/console_key.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

using platform::ConsoleKeyWait;

struct ChildResult {
  int waitResult;      // what Wait returned in the child, as its exit status (+2)
  double cpuSeconds;   // the child's user + system time
};

// Runs `scenario` in a child process whose standard input is `input`, so that each case starts
// with a fresh console state.
ChildResult RunWithInput(int input, const std::function<int()>& scenario) {
  pid_t pid = fork();
  if (pid == 0) {
    dup2(input, STDIN_FILENO);
    _exit(scenario() + 2);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
               usage.ru_stime.tv_usec / 1e6;
  return {WIFEXITED(status) ? WEXITSTATUS(status) - 2 : -100, cpu};
}

TEST(ConsoleKey, AByteOnAPipeIsAKey) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "k", 1), 1);
  ChildResult r = RunWithInput(fds[0], [] { return ConsoleKeyWait().Wait(10000); });
  EXPECT_EQ(r.waitResult, 'k');
  close(fds[0]);
  close(fds[1]);
}

TEST(ConsoleKey, InputAtItsEndNeverGivesAKeyAndDoesNotSpin) {
  int devNull = open("/dev/null", O_RDONLY);
  ChildResult r = RunWithInput(devNull, [] {
    ConsoleKeyWait wait;
    int first = wait.Wait(300);
    int second = wait.Wait(300);
    return first == second ? first : -50;
  });
  EXPECT_EQ(r.waitResult, ConsoleKeyWait::TimedOut);
  EXPECT_LT(r.cpuSeconds, 0.2);
  close(devNull);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);  // the writer is gone: end of input
  r = RunWithInput(fds[0], [] { return ConsoleKeyWait().Wait(300); });
  EXPECT_EQ(r.waitResult, ConsoleKeyWait::TimedOut);
  EXPECT_LT(r.cpuSeconds, 0.2);
  close(fds[0]);
}

TEST(ConsoleKey, CancelEndsAWaitWithoutBound) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ChildResult r = RunWithInput(fds[0], [] {
    ConsoleKeyWait wait;
    std::thread canceller([&wait] {
      usleep(50000);
      wait.Cancel();
    });
    int result = wait.Wait(-1);
    canceller.join();
    return result;
  });
  EXPECT_EQ(r.waitResult, ConsoleKeyWait::Cancelled);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
