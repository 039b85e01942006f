#include "runtime/password_checks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/password_hash.h"

namespace {

// More logins at once than there are checking threads: each waits its turn and gets its own
// answer, never a neighbour's.
TEST(PasswordChecks, ManyLoginsAtOnceEachGetTheirOwnAnswer) {
  std::string hash;
  ASSERT_TRUE(platform::HashPassword("right", hash));
  const unsigned logins = std::thread::hardware_concurrency() * 3 + 5;
  std::vector<int> answers(logins, -1);
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < logins; ++i) {
    threads.emplace_back([&, i] {
      if (i % 3 == 2) {
        runtime::VerifyNoPassword("right");
        answers[i] = 2;
      } else {
        answers[i] = runtime::PasswordMatches(hash, i % 3 == 0 ? "right" : "wrong") ? 1 : 0;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (unsigned i = 0; i < logins; ++i) {
    EXPECT_EQ(answers[i], i % 3 == 0 ? 1 : i % 3 == 1 ? 0 : 2) << i;
  }
}

TEST(PasswordChecks, StoredPasswordCases) {
  std::string hash;
  ASSERT_TRUE(platform::HashPassword("secret", hash));
  struct Case {
    std::string stored;
    std::string clear;
    bool matches;
  } cases[] = {
      {"", "", true},          // no password: only an empty one
      {"", "x", false},
      {hash, "secret", true},
      {hash, "Secret", false},
      {hash, "", false},
      {"not a hash", "not a hash", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtime::PasswordMatches(c.stored, c.clear), c.matches) << c.stored << " " << c.clear;
  }
}

}  // namespace
