#include "platform/net.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <vector>

#include "platform/wait.h"

namespace {

// A connected pair whose first end cannot take another byte: its peer never reads.
struct FullPair {
  int fds[2] = {-1, -1};
  FullPair() {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    std::vector<char> block(65536, 'x');
    while (write(fds[0], block.data(), block.size()) > 0) {
    }
  }
  ~FullPair() {
    close(fds[0]);
    close(fds[1]);
  }
};

TEST(WaitWritable, AFullSocketTimesOutAndAnUnboundedWaitEndsOnTheWakeEvent) {
  FullPair pair;
  ASSERT_GE(pair.fds[0], 0);
  platform::WakeEvent wake;
  EXPECT_EQ(platform::WaitWritable(pair.fds[0], 0, wake.Descriptor()), 0);
  auto waited = std::async(std::launch::async, [&] {
    return platform::WaitWritable(pair.fds[0], -1, wake.Descriptor());
  });
  wake.Signal();
  // Without the wake event the wait would never end; on a failure the peer's close ends it,
  // so that the test fails instead of hanging.
  bool ended = waited.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  if (!ended) shutdown(pair.fds[1], SHUT_RDWR);
  EXPECT_TRUE(ended);
  EXPECT_EQ(waited.get(), 1);
}

}  // namespace
