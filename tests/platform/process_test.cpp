/*
 * Checks that the executable's path is absolute and names this test, and that a stack size set for
 * the process is the one a later std::thread really runs with.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <thread>

namespace {

TEST(Process, ExecutablePathIsTheAbsolutePathOfThisTest) {
  std::string path = platform::ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_NE(path.find("process_test"), std::string::npos);
}

// The daemon's connections and transfers run on std::thread: the size must reach them.
TEST(Process, ThreadsStartedAfterASetStackSizeGetIt) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a ThreadSanitizer build keeps the default stack size";
#endif
  constexpr std::size_t kBytes = 256 * 1024;
  // Must come before the thread is created, as a running thread keeps its stack.
  ASSERT_TRUE(platform::SetThreadStackSize(kBytes));
  std::size_t seen = 0;
  std::thread([&seen] {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    pthread_attr_getstacksize(&attributes, &seen);
    pthread_attr_destroy(&attributes);
  }).join();
  EXPECT_EQ(seen, kBytes);
  // 1024 bytes is below the smallest stack that pthreads accept.
  EXPECT_FALSE(platform::SetThreadStackSize(1024));
}

}  // namespace
