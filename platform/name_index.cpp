#include "platform/name_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/ascii_case.h"

namespace platform {

namespace {

// One notice with the longest name a directory can hold.
constexpr size_t kLargestNotice = sizeof(inotify_event) + NAME_MAX + 1;

// The directory's own removal, or that of its file system, ends the watch (IN_IGNORED follows).
constexpr std::uint32_t kWatched =
    IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_DELETE_SELF | IN_ONLYDIR;

// Local file systems: a change made by another machine (a network file system) or beside this
// kernel would send no notice.
bool SeesEveryChange(int dir) {
  struct statfs fs;
  if (fstatfs(dir, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ReadDirectoryNames(int dir, const std::function<void(const char*)>& take) {
  int readable = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (readable < 0) return false;
  DIR* stream = fdopendir(readable);
  if (stream == nullptr) {
    close(readable);
    return false;
  }
  bool complete = true;
  for (;;) {
    errno = 0;
    struct dirent* item = readdir(stream);
    if (item == nullptr) {
      complete = errno == 0;
      break;
    }
    if (std::strcmp(item->d_name, ".") != 0 && std::strcmp(item->d_name, "..") != 0) {
      take(item->d_name);
    }
  }
  closedir(stream);
  return complete;
}

std::size_t NameIndex::FoldedHash::operator()(const std::string& name) const {
  std::size_t hash = 14695981039346656037ull;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(AsciiLower(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

bool NameIndex::FoldedEqual::operator()(const std::string& a, const std::string& b) const {
  return SameIgnoringCase(a.c_str(), b) && a.size() == b.size();
}

NameIndex& NameIndex::Instance() {
  // Never destroyed: a thread may still look up a name while the process ends.
  static NameIndex* index = new NameIndex;
  return *index;
}

// Under the lock.
bool NameIndex::Start() {
  if (notices_ >= 0) return true;
  if (unavailable_) return false;
  int notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notices < 0) {
    unavailable_ = true;
    return false;
  }
  // Room for the longest notice at least; more notices per read than a burst brings.
  buffer_.resize(16 * 1024);
  notices_ = notices;
  return true;
}

void NameIndex::Drain() {
  for (;;) {
    ssize_t count = read(notices_, buffer_.data(), buffer_.size());
    if (count <= 0) {
      if (count < 0 && errno == EINTR) continue;
      return;
    }
    for (ssize_t at = 0; at < count;) {
      inotify_event event;
      std::memcpy(&event, buffer_.data() + at, sizeof event);
      const char* name = buffer_.data() + at + sizeof event;
      Apply(event.wd, event.mask, event.len > 0 ? name : nullptr);
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
    // A read hands over every notice that fits: room left for the largest one means the queue
    // was empty, and a further read would only find that out again.
    if (static_cast<size_t>(count) + kLargestNotice <= buffer_.size()) return;
  }
}

void NameIndex::Apply(int watch, std::uint32_t mask, const char* name) {
  if ((mask & IN_Q_OVERFLOW) != 0) {
    DropAll();
    return;
  }
  auto owner = byWatch_.find(watch);
  if (owner == byWatch_.end()) return;
  FileKey key = owner->second;
  if ((mask & (IN_IGNORED | IN_DELETE_SELF | IN_UNMOUNT)) != 0) {
    Drop(key, (mask & IN_IGNORED) == 0);
    return;
  }
  if (name == nullptr) return;
  Directory& directory = directories_.at(key);
  // A moved-away name is kept: an exchange of two names sends it moved away while it stays.
  if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) Insert(directory, name);
  if ((mask & IN_DELETE) != 0) Erase(directory, name);
}

void NameIndex::Insert(Directory& directory, const std::string& name) {
  auto range = directory.Held.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) {
    if (*it == name) return;
  }
  directory.Held.insert(name);
  ++names_;
  directory.Stamp = ++stamps_;
}

bool NameIndex::Erase(Directory& directory, const std::string& name) {
  auto range = directory.Held.equal_range(name);
  for (auto it = range.first; it != range.second; ++it) {
    if (*it == name) {
      directory.Held.erase(it);
      --names_;
      return true;
    }
  }
  return false;
}

void NameIndex::Drop(const FileKey& key, bool removeWatch) {
  auto found = directories_.find(key);
  if (found == directories_.end()) return;
  Directory& directory = found->second;
  if (removeWatch) inotify_rm_watch(notices_, directory.Watch);
  byWatch_.erase(directory.Watch);
  names_ -= directory.Held.size();
  directories_.erase(found);
  indexed_.store(directories_.size(), std::memory_order_relaxed);
}

void NameIndex::DropAll() {
  while (!directories_.empty()) Drop(directories_.begin()->first, true);
}

// The least recently used go first; a scan of at most kMostIndexedDirectories + 1, only when a
// new index is made.
void NameIndex::MakeRoom() {
  while (!directories_.empty() &&
         (directories_.size() > kMostIndexedDirectories || names_ > kMostIndexedNames)) {
    auto oldest = directories_.begin();
    for (auto it = directories_.begin(); it != directories_.end(); ++it) {
      if (it->second.LastUse < oldest->second.LastUse) oldest = it;
    }
    Drop(oldest->first, true);
  }
}

// The watch comes before the read, so that a change during the read sends its notice, which the
// next drain applies over what the read found.
NameIndex::Directory* NameIndex::Build(int dir, const FileKey& key) {
  if (!SeesEveryChange(dir)) return nullptr;
  std::string self = "/proc/self/fd/" + std::to_string(dir);
  int watch = inotify_add_watch(notices_, self.c_str(), kWatched);
  if (watch < 0) return nullptr;
  // The same directory under another key: a watch belongs to one directory.
  if (auto known = byWatch_.find(watch); known != byWatch_.end()) Drop(known->second, false);
  Directory& directory = directories_[key];
  indexed_.store(directories_.size(), std::memory_order_relaxed);
  directory.Watch = watch;
  directory.LastUse = ++uses_;
  directory.Stamp = ++stamps_;
  byWatch_[watch] = key;
  bool read = ReadDirectoryNames(dir, [this, &directory](const char* name) {
    directory.Held.insert(name);
    ++names_;
  });
  if (!read || directory.Held.size() > kMostIndexedNames) {
    Drop(key, true);
    return nullptr;
  }
  MakeRoom();
  auto found = directories_.find(key);
  return found == directories_.end() ? nullptr : &found->second;
}

bool NameIndex::Candidates(int dir, const FileKey& key, const std::string& wanted,
                           std::vector<std::string>& names, std::uint64_t& stamp) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!Start()) return false;
  Drain();
  auto found = directories_.find(key);
  if (found == directories_.end()) {
    if (Build(dir, key) == nullptr) return false;
    Drain();
    // The drain may have dropped it (its directory went meanwhile).
    found = directories_.find(key);
    if (found == directories_.end()) return false;
  }
  Answer(found->second, wanted, names, stamp);
  return true;
}

bool NameIndex::KnownCandidates(const FileKey& key, const std::string& wanted,
                                std::vector<std::string>& names, std::uint64_t& stamp) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (notices_ < 0 || directories_.count(key) == 0) return false;
  Drain();
  auto found = directories_.find(key);
  if (found == directories_.end()) return false;
  Answer(found->second, wanted, names, stamp);
  return true;
}

void NameIndex::Answer(Directory& directory, const std::string& wanted,
                       std::vector<std::string>& names, std::uint64_t& stamp) {
  directory.LastUse = ++uses_;
  auto range = directory.Held.equal_range(wanted);
  names.assign(range.first, range.second);
  std::sort(names.begin(), names.end());
  stamp = directory.Stamp;
}

void NameIndex::Forget(const FileKey& key, const std::string& name, std::uint64_t stamp) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = directories_.find(key);
  if (found != directories_.end() && found->second.Stamp == stamp) Erase(found->second, name);
}

}  // namespace platform
