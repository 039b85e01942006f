#include "platform/process.h"

#include <gtest/gtest.h>

namespace {

TEST(Process, ExecutablePathIsTheAbsolutePathOfThisTest) {
  std::string path = platform::ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_NE(path.find("process_test"), std::string::npos);
}

}  // namespace
