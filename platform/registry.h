#pragma once
// The machine registry: a tree of keys holding typed values, kept in one SQLite database file.
//
// Keys are addressed by their full path from the root, components separated by '\'
// ("Software\Vortan FTP Vezudi\Groups\admins"). A path that is empty or has an empty component
// (leading, trailing or doubled '\') is refused with ErrorInvalidParameter. Key and value names
// compare ASCII-case-insensitively (only A-Z fold) and keep the spelling they were created with.
// Values hold a type number and raw bytes, both stored exactly as given.
//
// Every call returns a code of errors.h and sets platform::LastError() when it is not
// ErrorSuccess: ErrorFileNotFound (missing key or value), ErrorAccessDenied (the database is
// read-only or cannot be opened for writing), ErrorMoreData, ErrorNoMoreItems, ErrorKeyDeleted
// (the key of a handle was deleted), ErrorInvalidParameter / ErrorInvalidHandle (misuse),
// ErrorRegistryIoFailed (any other database failure).
//
// All calls are thread-safe. The database opens at the first call that needs it, so a store
// whose file could not be opened retries at every call.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Value types, numbered as on the original platform.
enum : uint32_t {
  RegNone = 0,
  RegSz = 1,     // text bytes, normally followed by one NUL
  RegDword = 4,  // 4 bytes, little-endian
};

struct RegKeyInfo {
  uint32_t SubKeyCount = 0;
  uint32_t MaxSubKeyNameLength = 0;  // bytes, no terminating NUL counted
  uint32_t ValueCount = 0;
  uint32_t MaxValueNameLength = 0;  // bytes, no terminating NUL counted
  uint32_t MaxValueDataSize = 0;    // bytes
};

class RegistryStore;

// An open key. It owns nothing in the database, so closing is only forgetting; it must not
// outlive its store. A key deleted while the handle is open stays deleted for the handle, also
// when a key of the same path is created again.
class RegKey {
 public:
  RegKey() = default;
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey() { Close(); }

  bool IsOpen() const { return store_ != nullptr; }
  void Close();

 private:
  friend class RegistryStore;
  RegistryStore* store_ = nullptr;
  int64_t id_ = 0;
};

class RegistryStore {
 public:
  // `path` is the database file; it and its missing folders are created at Open.
  explicit RegistryStore(std::string path);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  const std::string& Path() const { return path_; }

  // Creates missing folders (0700), the file (0600) and the tables; ErrorSuccess when open.
  long Open();

  // Opens the key, creating every missing component. `existed` (may be null) tells whether the
  // last component existed before the call.
  long CreateKey(const std::string& path, RegKey& key, bool* existed = nullptr);
  long OpenKey(const std::string& path, RegKey& key);

  // `*size` is the buffer's size on entry and the stored size on return. With `data` null only
  // `*type` and `*size` are filled. A buffer smaller than the value gives ErrorMoreData with
  // `*type` and `*size` filled and the buffer untouched. `type` and `size` may be null when
  // `data` is null; `type` may always be null.
  long QueryValue(const RegKey& key, const std::string& name, uint32_t* type, uint8_t* data,
                  uint32_t* size);
  // Creates the value or replaces its type and bytes; a replaced value keeps the spelling of
  // its name and its place in the enumeration. `data` may be null only when `size` is 0.
  long SetValue(const RegKey& key, const std::string& name, uint32_t type, const uint8_t* data,
                uint32_t size);
  long DeleteValue(const RegKey& key, const std::string& name);

  // Deletes a key and its values; ErrorAccessDenied while it has subkeys.
  long DeleteKey(const std::string& path);
  // Deletes a key with all its subkeys and values.
  long DeleteTree(const std::string& path);

  // The subkey at `index` in name order, compared with a-z folded to A-Z (so '_' sorts after
  // the letters, as on the original platform). ErrorMoreData when the name is longer than
  // `maxLength` bytes (0: no limit); `name` is then empty.
  long EnumKey(const RegKey& key, uint32_t index, std::string& name, uint32_t maxLength = 0);
  // The value at `index` in creation order; `type` and `data` may be null.
  long EnumValue(const RegKey& key, uint32_t index, std::string& name, uint32_t* type = nullptr,
                 std::vector<uint8_t>* data = nullptr);
  long QueryInfoKey(const RegKey& key, RegKeyInfo& info);

  // One all-or-nothing transaction around the calls that follow, until Commit or Rollback.
  // It belongs to the store, not to a thread: calls of other threads meanwhile join it.
  // Begin inside a transaction and Commit or Rollback outside one give ErrorInvalidParameter.
  // Destroying the store inside a transaction rolls it back.
  long Begin();
  long Commit();
  long Rollback();

  // Test seam: the next `n` write calls (CreateKey, SetValue, DeleteValue, DeleteKey,
  // DeleteTree, counted per call whatever their outcome) run, the one after fails with
  // ErrorRegistryIoFailed without touching the database, and later ones run again.
  // -1 disarms.
  void FailWriteAfter(int n);
  // Test seam: `hook` runs at the start of every Commit, before the store is locked. Set it
  // while no other thread uses the store.
  void BeforeCommitForTests(std::function<void()> hook);

 private:
  struct Impl;
  long CheckHandle(const RegKey& key) const;

  std::string path_;
  std::unique_ptr<Impl> impl_;
  std::function<void()> beforeCommit_;
};

// HKEY_LOCAL_MACHINE: the store at $VORTAN_REGISTRY (default /var/lib/vortan/registry.db, or
// the one SetMachineRegistryDefault named), the variable being read at the first call. Lives
// until the process ends.
RegistryStore& MachineRegistry();
// The store MachineRegistry opens when VORTAN_REGISTRY is unset or empty; only before its
// first call.
void SetMachineRegistryDefault(const std::string& path);

}  // namespace platform
