#pragma once
// The share modes of this process's open files: whether a new open may coexist with the
// opens already made, and whether a file may be deleted or renamed now.

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace platform {

struct FileKey {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool operator==(const FileKey& other) const = default;
  bool operator<(const FileKey& other) const {
    return Device != other.Device ? Device < other.Device : Inode < other.Inode;
  }
};

class ShareTable {
 public:
  static ShareTable& Instance();

  // Registers an open (FileAccess / FileShare bits); false, and nothing registered, when it
  // conflicts with an open already registered for the file.
  bool Add(const FileKey& key, unsigned access, unsigned share);
  void Remove(const FileKey& key, unsigned access, unsigned share);

  // Keeps the table still while a caller checks IsOpenLocked and then deletes or renames.
  std::unique_lock<std::mutex> Lock();
  bool IsOpenLocked(const FileKey& key) const;

 private:
  struct OpenMode {
    unsigned Access;
    unsigned Share;
  };
  std::mutex mutex_;
  std::map<FileKey, std::vector<OpenMode>> opens_;
};

}  // namespace platform
