#include "platform/hash_region.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define VORTAN_KEEPS_HASH_REGIONS 0
#else
#define VORTAN_KEEPS_HASH_REGIONS 1
#endif

namespace platform {

#if VORTAN_KEEPS_HASH_REGIONS
namespace {

using MapFunction = void* (*)(void*, std::size_t, int, int, int, off_t);
using UnmapFunction = int (*)(void*, std::size_t);

// yescrypt's default cost maps 16 MiB; a larger kept region would stay resident for one hash.
constexpr std::size_t kSmallestKept = std::size_t{1} << 20;
constexpr std::size_t kLargestKept = std::size_t{64} << 20;

std::atomic<bool> keeping{false};

// The C library's own functions, found on first use: mmap can be called before main, from any
// thread, so no function-local static (and its guard) stands in the way.
template <typename Function>
Function Real(std::atomic<Function>& found, const char* name) {
  static_assert(sizeof(Function) == sizeof(void*));
  Function function = found.load(std::memory_order_acquire);
  if (function == nullptr) {
    function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    found.store(function, std::memory_order_release);
  }
  return function;
}

MapFunction RealMap() {
  static std::atomic<MapFunction> found{nullptr};
  return Real(found, "mmap");
}

UnmapFunction RealUnmap() {
  static std::atomic<UnmapFunction> found{nullptr};
  return Real(found, "munmap");
}

// The one kept region: lent to the caller that mapped it last, or idle until the next one.
struct KeptRegion {
  std::mutex Lock;
  void* Start = nullptr;
  std::size_t Size = 0;
  bool Lent = false;
};

KeptRegion& Kept() {
  // Never destroyed: a library may unmap during the process's exit.
  static KeptRegion* kept = new KeptRegion;
  return *kept;
}

bool IsHashRegion(void* address, std::size_t length, int protection, int flags, int file,
                  off_t offset) {
  return address == nullptr && file == -1 && offset == 0 &&
         protection == (PROT_READ | PROT_WRITE) && flags == (MAP_PRIVATE | MAP_ANONYMOUS) &&
         length >= kSmallestKept && length <= kLargestKept;
}

bool Overlaps(const KeptRegion& kept, void* address, std::size_t length) {
  auto start = reinterpret_cast<std::uintptr_t>(address);
  auto keptStart = reinterpret_cast<std::uintptr_t>(kept.Start);
  return kept.Start != nullptr && start < keptStart + kept.Size && keptStart < start + length;
}

void* MapRegion(void* address, std::size_t length, int protection, int flags, int file,
                off_t offset) {
  if (!keeping.load(std::memory_order_relaxed) ||
      !IsHashRegion(address, length, protection, flags, file, offset)) {
    return RealMap()(address, length, protection, flags, file, offset);
  }
  KeptRegion& kept = Kept();
  std::lock_guard<std::mutex> lock(kept.Lock);
  if (kept.Start != nullptr && !kept.Lent && kept.Size == length) {
    kept.Lent = true;
    return kept.Start;
  }
  if (kept.Start != nullptr && kept.Lent) {
    // A second region at once is not what a checker does: mapped and unmapped as usual.
    return RealMap()(address, length, protection, flags, file, offset);
  }
  if (kept.Start != nullptr) RealUnmap()(kept.Start, kept.Size);
  kept.Start = nullptr;
  void* fresh = RealMap()(address, length, protection, flags, file, offset);
  if (fresh != MAP_FAILED) {
    kept.Start = fresh;
    kept.Size = length;
    kept.Lent = true;
  }
  return fresh;
}

int UnmapRegion(void* address, std::size_t length) {
  if (keeping.load(std::memory_order_relaxed)) {
    KeptRegion& kept = Kept();
    std::lock_guard<std::mutex> lock(kept.Lock);
    if (kept.Lent && address == kept.Start && length == kept.Size) {
      kept.Lent = false;
      return 0;
    }
    // Part of it unmapped by its borrower (or an idle one by mistake): no longer ours to lend.
    if (Overlaps(kept, address, length)) {
      kept.Start = nullptr;
      kept.Size = 0;
      kept.Lent = false;
    }
  }
  return RealUnmap()(address, length);
}

}  // namespace

bool CanKeepHashRegions() { return true; }

void KeepHashRegions() {
  // Found now, while nothing is mapping: the first lookup may allocate.
  RealMap();
  RealUnmap();
  keeping.store(true);
}

void ReleaseKeptHashRegion() {
  KeptRegion& kept = Kept();
  std::lock_guard<std::mutex> lock(kept.Lock);
  if (kept.Start == nullptr || kept.Lent) return;
  RealUnmap()(kept.Start, kept.Size);
  kept.Start = nullptr;
  kept.Size = 0;
}

#else

bool CanKeepHashRegions() { return false; }
void KeepHashRegions() {}
void ReleaseKeptHashRegion() {}

#endif

}  // namespace platform

#if VORTAN_KEEPS_HASH_REGIONS
// The stand-ins, found by the process's libraries before the C library's own.
extern "C" void* mmap(void* address, std::size_t length, int protection, int flags, int file,
                      off_t offset) noexcept {
  return platform::MapRegion(address, length, protection, flags, file, offset);
}

extern "C" int munmap(void* address, std::size_t length) noexcept {
  return platform::UnmapRegion(address, length);
}
#endif
