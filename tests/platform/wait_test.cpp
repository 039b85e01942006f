/*
 * Checks an event that wakes a thread waiting on a file descriptor: the descriptor is taken at
 * first use, a signal stays until it is reset, and two threads may race for the first use.
 */
#include "platform/wait.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The directory iterator holds a descriptor itself and counts it too. That adds the same amount to
// each result, so differences stay right.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// An idle FTP session holds two events; only the ones that are used may cost a descriptor.
TEST(WakeEvent, HoldsADescriptorOnlyOnceUsed) {
  std::size_t before = OpenDescriptors();
  std::vector<std::unique_ptr<platform::WakeEvent>> events;
  for (int i = 0; i < 50; ++i) events.push_back(std::make_unique<platform::WakeEvent>());
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_FALSE(events[0]->Reset());
  EXPECT_FALSE(events[0]->IsSignaled());
  EXPECT_EQ(OpenDescriptors(), before);
  // Signalling and asking for the descriptor are the two uses that cost one each, hence before +
  // 2.
  events[1]->Signal();
  EXPECT_GE(events[2]->Descriptor(), 0);
  EXPECT_EQ(OpenDescriptors(), before + 2);
  events.clear();
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST(WakeEvent, ASignalGivenBeforeTheFirstWaitIsKept) {
  platform::WakeEvent event;
  event.Signal();
  EXPECT_TRUE(event.IsSignaled());
  EXPECT_EQ(platform::WaitReadable({event.Descriptor()}, 0), 1);
  EXPECT_TRUE(event.Reset());
  EXPECT_FALSE(event.Reset());
  EXPECT_EQ(platform::WaitReadable({event.Descriptor()}, 0), 0);
}

// The waiting thread and the signalling one may both be the first to use the event.
TEST(WakeEvent, ThreadsThatUseItFirstAtOnceShareOneDescriptor) {
  for (int round = 0; round < 200; ++round) {
    platform::WakeEvent event;
    std::promise<void> go;
    std::shared_future<void> start = go.get_future().share();
    auto waiter = std::async(std::launch::async, [&] {
      start.wait();
      return platform::WaitReadable({event.Descriptor()}, 10000);
    });
    // Were each thread to create its own descriptor, the waiter could sit out its 10 seconds on
    // the wrong one and return 0.
    auto signaller = std::async(std::launch::async, [&] {
      start.wait();
      event.Signal();
    });
    go.set_value();
    signaller.get();
    ASSERT_EQ(waiter.get(), 1) << "round " << round;
  }
}

}  // namespace
