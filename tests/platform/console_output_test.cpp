#include "platform/console_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Standard error of this process is a pipe for the test's length, drained by a reader, as it
// is when systemd or a terminal multiplexer takes it.
class CapturedStandardError {
 public:
  CapturedStandardError() {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    saved_ = dup(STDERR_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    reader_ = std::thread([this, in = fds[0]] {
      char buffer[65536];
      for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;) text_.append(buffer, n);
      close(in);
    });
  }

  // Everything written meanwhile, once standard error is back.
  std::string Finish() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    reader_.join();
    return text_;
  }

 private:
  int saved_ = -1;
  std::thread reader_;
  std::string text_;
};

TEST(ConsoleOutput, EachCallIsOneWholeLine) {
  CapturedStandardError captured;
  EXPECT_TRUE(platform::WriteStandardErrorLine("Server has been started."));
  EXPECT_TRUE(platform::WriteStandardErrorLine(""));
  EXPECT_EQ(captured.Finish(), "Server has been started.\n\n");
}

// Lines longer than a pipe keeps together in one write, from several threads at once.
TEST(ConsoleOutput, LongLinesOfManyThreadsNeverInterleave) {
  constexpr int kThreads = 4;
  constexpr int kLines = 20;
  constexpr std::size_t kLength = 100000;
  CapturedStandardError captured;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t] {
      std::string line(kLength, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) platform::WriteStandardErrorLine(line);
    });
  }
  for (std::thread& writer : writers) writer.join();
  std::istringstream in(captured.Finish());
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    ASSERT_EQ(line.size(), kLength);
    ASSERT_EQ(line, std::string(kLength, line[0]));
  }
  EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
