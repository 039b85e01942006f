// What LIST and NLST take as their path once the ls options that clients send are dropped.

#include "ftp/list_commands.h"

#include <gtest/gtest.h>

namespace {

TEST(ListPathArgument, LeadingOptionWordsAreDroppedTheRestIsThePath) {
  const struct {
    const char* argument;
    const char* path;
  } cases[] = {
      {"", ""},
      {"-la", ""},
      {"-a", ""},
      {"-la ", ""},
      {"-", ""},
      {"-l -a", ""},
      {"-la docs", "docs"},
      {"-l -a docs", "docs"},
      {"-la   docs", "docs"},
      {"-la my file.txt", "my file.txt"},
      {"-la docs ", "docs "},
      {"-la /", "/"},
      {"docs", "docs"},
      {"docs -la", "docs -la"},
      {"./-x", "./-x"},
      {"-la ./-x", "./-x"},
      {"a-b", "a-b"},
      {"*", "*"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ftp::ListPathArgument(c.argument), c.path) << "[" << c.argument << "]";
  }
}

}  // namespace
