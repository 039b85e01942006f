#pragma once
// The names of the directories in which names are looked for in another case, kept in memory
// and kept current by the kernel's change notices, so that a new name in a directory looked at
// before costs no read of the directory, no lookup of each of its other spellings and, asked
// first (KnownCandidates), no lookup of its own: under many sessions that create in one
// directory, each lookup of a missing name waits on the directory's lock behind their creates.
//
// The index may hold names that have gone (a rename away leaves its name until a look finds
// it missing), never miss one that exists: every name it offers is looked up before use.
// Only file systems whose every change passes through this kernel are indexed (not network
// ones); a lost notice drops every index. It holds at most kMostIndexedDirectories directories
// and kMostIndexedNames names in all, the least recently used going first.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/share_table.h"

namespace platform {

inline constexpr std::size_t kMostIndexedDirectories = 64;
inline constexpr std::size_t kMostIndexedNames = 200000;

// Gives each name of the directory `dir` ("." and ".." aside) to `take`, in the order the
// directory gives them. False when it cannot be read.
bool ReadDirectoryNames(int dir, const std::function<void(const char*)>& take);

class NameIndex {
 public:
  static NameIndex& Instance();

  // The names that may be `wanted` but for ASCII case in the directory open as `dir` (whose
  // key is `key`), in byte order, none missed; an index is made at the first ask. `stamp`
  // tells Forget what the index held. False when the directory is not indexed: the caller
  // looks in the directory itself.
  bool Candidates(int dir, const FileKey& key, const std::string& wanted,
                  std::vector<std::string>& names, std::uint64_t& stamp);
  // As Candidates, from an index made before only: false, with nothing read, for a directory
  // that has none.
  bool KnownCandidates(const FileKey& key, const std::string& wanted,
                       std::vector<std::string>& names, std::uint64_t& stamp);
  // No directory has an index; may be behind by a moment, which only sends a look the long way.
  bool Empty() const { return indexed_.load(std::memory_order_relaxed) == 0; }
  // A name of Candidates that a look found missing; kept when a name came into the index
  // since, as that may have been this one, made again after the look.
  void Forget(const FileKey& key, const std::string& name, std::uint64_t stamp);

 private:
  struct FoldedHash {
    std::size_t operator()(const std::string& name) const;
  };
  struct FoldedEqual {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  using Names = std::unordered_multiset<std::string, FoldedHash, FoldedEqual>;
  struct Directory {
    int Watch = -1;
    Names Held;
    std::uint64_t Stamp = 0;  // changed by each name that comes in
    std::uint64_t LastUse = 0;
  };

  bool Start();
  void Answer(Directory& directory, const std::string& wanted, std::vector<std::string>& names,
              std::uint64_t& stamp);
  void Drain();
  void Apply(int watch, std::uint32_t mask, const char* name);
  Directory* Build(int dir, const FileKey& key);
  void Drop(const FileKey& key, bool removeWatch);
  void DropAll();
  void Insert(Directory& directory, const std::string& name);
  bool Erase(Directory& directory, const std::string& name);
  void MakeRoom();

  // Held by every look, drain and change. A look reads the waiting notices before it answers,
  // so it sees every change made before it began: a look of a missing name is most often
  // followed by its creation, whose notice the next look must read in any case, and one read
  // that finds nothing costs what a poll for notices would.
  std::mutex mutex_;
  int notices_ = -1;
  bool unavailable_ = false;
  std::vector<char> buffer_;
  std::map<FileKey, Directory> directories_;
  std::unordered_map<int, FileKey> byWatch_;
  std::size_t names_ = 0;
  std::atomic<std::size_t> indexed_{0};  // directories_.size(), for Empty
  std::uint64_t stamps_ = 0;
  std::uint64_t uses_ = 0;
};

}  // namespace platform
