#include "platform/share_table.h"

#include "platform/file_system.h"

namespace platform {

namespace {

// An open that shares nothing excludes every other open, also those that ask for no access.
bool Conflicts(unsigned heldAccess, unsigned heldShare, unsigned access, unsigned share) {
  if (heldShare == ShareNone || share == ShareNone) return true;
  return (access & ~heldShare) != 0 || (heldAccess & ~share) != 0;
}

}  // namespace

ShareTable& ShareTable::Instance() {
  // Never destroyed, so that a file closed by a static destructor still finds it.
  static ShareTable* table = new ShareTable;
  return *table;
}

bool ShareTable::Add(const FileKey& key, unsigned access, unsigned share) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = opens_.find(key);
  if (found != opens_.end()) {
    for (const OpenMode& held : found->second) {
      if (Conflicts(held.Access, held.Share, access, share)) return false;
    }
  }
  opens_[key].push_back({access, share});
  return true;
}

void ShareTable::Remove(const FileKey& key, unsigned access, unsigned share) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = opens_.find(key);
  if (found == opens_.end()) return;
  std::vector<OpenMode>& opens = found->second;
  for (auto it = opens.begin(); it != opens.end(); ++it) {
    if (it->Access == access && it->Share == share) {
      opens.erase(it);
      break;
    }
  }
  if (opens.empty()) opens_.erase(found);
}

std::unique_lock<std::mutex> ShareTable::Lock() { return std::unique_lock<std::mutex>(mutex_); }

bool ShareTable::IsOpenLocked(const FileKey& key) const { return opens_.count(key) != 0; }

}  // namespace platform
