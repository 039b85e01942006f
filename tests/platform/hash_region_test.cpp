#include "platform/hash_region.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstddef>
#include <string>

#include "platform/password_hash.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr int kReadWrite = PROT_READ | PROT_WRITE;
constexpr int kPrivateAnonymous = MAP_PRIVATE | MAP_ANONYMOUS;

// Every test keeps regions from its start, in a process of its own (one per test file).
class HashRegion : public ::testing::Test {
 protected:
  void SetUp() override { platform::KeepHashRegions(); }
  void TearDown() override { platform::ReleaseKeptHashRegion(); }

  static unsigned char* Map(std::size_t size, int protection = kReadWrite,
                            int flags = kPrivateAnonymous) {
    void* region = mmap(nullptr, size, protection, flags, -1, 0);
    EXPECT_NE(region, MAP_FAILED);
    return static_cast<unsigned char*>(region);
  }

  // A region of `size` that the next one of that size is lent, marked at both ends.
  static unsigned char* KeepMarked(std::size_t size) {
    unsigned char* region = Map(size);
    region[0] = 0xAB;
    region[size - 1] = 0xCD;
    EXPECT_EQ(munmap(region, size), 0);
    return region;
  }

  static bool IsMarked(const unsigned char* region, std::size_t size) {
    return region[0] == 0xAB && region[size - 1] == 0xCD;
  }
};

TEST_F(HashRegion, ChecksOfEveryCostAnswerAsBeforeWhileRegionsAreKept) {
  // 4, 16 and 64 MiB regions (the last above what is kept), in turns, so that each check finds
  // a region of another size kept, then of its own.
  const struct {
    const char* Hash;
  } hashes[] = {
      {"$y$j7T$okfwMlhqYCV614FChFBXh1$IOKW.AlCFJXQNNwpm5Ifxlizq5rYhuGJYcUcQDoStt1"},
      {"$y$j9T$uO24VM05GdPqvlpS1jEsz1$w239.R23k94iLSZ71eqJZBGNZBy9K54Fi4xvwlOknI/"},
      {"$y$jBT$3FULNNORs9z5ptCktLw600$TOhxO1IRMDaw1K2yBA0yul6QMcOnv.d3dOQl9oIX2g3"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& known : hashes) {
      SCOPED_TRACE(known.Hash);
      EXPECT_TRUE(platform::VerifyPassword("pw", known.Hash));
      EXPECT_FALSE(platform::VerifyPassword("pW", known.Hash));
      EXPECT_TRUE(platform::VerifyPassword("pw", known.Hash));
    }
  }
  std::string made;
  ASSERT_TRUE(platform::HashPassword("new one", made));
  EXPECT_TRUE(platform::VerifyPassword("new one", made));
  EXPECT_FALSE(platform::VerifyPassword("new on", made));
}

TEST_F(HashRegion, TheKeptRegionIsLentOnlyWhileNoOtherHoldsIt) {
  if (!platform::CanKeepHashRegions()) GTEST_SKIP() << "built with a sanitizer";
  unsigned char* kept = KeepMarked(16 * kMiB);
  unsigned char* lent = Map(16 * kMiB);
  EXPECT_EQ(lent, kept);
  EXPECT_TRUE(IsMarked(lent, 16 * kMiB));
  // Held: a second one of the same size is a fresh mapping.
  unsigned char* second = Map(16 * kMiB);
  EXPECT_NE(second, kept);
  EXPECT_FALSE(IsMarked(second, 16 * kMiB));
  EXPECT_EQ(munmap(second, 16 * kMiB), 0);
  EXPECT_EQ(munmap(lent, 16 * kMiB), 0);
  // Given back: whatever the next mapping is, it holds nothing of the last.
  platform::ReleaseKeptHashRegion();
  unsigned char* fresh = Map(16 * kMiB);
  EXPECT_FALSE(IsMarked(fresh, 16 * kMiB));
  EXPECT_EQ(munmap(fresh, 16 * kMiB), 0);
}

TEST_F(HashRegion, NoOtherMappingIsServedFromTheKeptRegion) {
  if (!platform::CanKeepHashRegions()) GTEST_SKIP() << "built with a sanitizer";
  const struct {
    const char* Why;
    std::size_t Size;
    int Protection;
    int Flags;
  } cases[] = {
      {"another size", 8 * kMiB, kReadWrite, kPrivateAnonymous},
      {"shared", 16 * kMiB, kReadWrite, MAP_SHARED | MAP_ANONYMOUS},
      {"read only", 16 * kMiB, PROT_READ, kPrivateAnonymous},
      {"populated", 16 * kMiB, kReadWrite, kPrivateAnonymous | MAP_POPULATE},
      {"below what is kept", kMiB / 2, kReadWrite, kPrivateAnonymous},
  };
  for (const auto& other : cases) {
    SCOPED_TRACE(other.Why);
    unsigned char* kept = KeepMarked(16 * kMiB);
    unsigned char* region = Map(other.Size, other.Protection, other.Flags);
    EXPECT_NE(region, kept);
    EXPECT_EQ(region[0], 0);
    EXPECT_EQ(region[other.Size - 1], 0);
    EXPECT_EQ(munmap(region, other.Size), 0);
  }
}

TEST_F(HashRegion, ARegionUnmappedInPartsIsNotLentAgain) {
  if (!platform::CanKeepHashRegions()) GTEST_SKIP() << "built with a sanitizer";
  unsigned char* region = Map(16 * kMiB);
  region[16 * kMiB - 1] = 0xCD;
  ASSERT_EQ(munmap(region, kMiB), 0);
  ASSERT_EQ(munmap(region + kMiB, 15 * kMiB), 0);
  // Lending the old address would fault at its first page.
  unsigned char* next = Map(16 * kMiB);
  next[0] = 1;
  EXPECT_EQ(next[16 * kMiB - 1], 0);
  EXPECT_EQ(munmap(next, 16 * kMiB), 0);
}

}  // namespace
