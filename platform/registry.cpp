// The registry on SQLite. Schema (plain, so that the sqlite3 command line can read and edit it):
//
//   keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER REFERENCES keys(id) ON DELETE
//        CASCADE, name TEXT NOT NULL, lname TEXT NOT NULL, UNIQUE(parent, lname))
//     One row per key. Row 1 is the root (parent NULL, name ''); top-level keys such as
//     "Software" have parent 1. `name` keeps the spelling of creation, `lname` is `name` with
//     A-Z folded to a-z and is what lookups compare. AUTOINCREMENT keeps ids from being reused,
//     so the handle of a deleted key cannot reach a newer key.
//   "values"(key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE, name TEXT NOT NULL,
//            lname TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,
//            seq INTEGER PRIMARY KEY, UNIQUE(key, lname))
//     One row per value; the table name needs its quotes in SQL. `type` and `data` are kept as
//     given (a TEXT `data` written by hand reads as its bytes). `seq` is the enumeration
//     order: a new value gets the highest, a replaced one keeps its own.
//
//   Hand-written entry: INSERT INTO "values"(key, name, lname, type, data)
//     SELECT id, 'Port', 'port', 1, X'323100' FROM keys WHERE lname = 'general';
//
// SQLite's default rollback journal keeps saves atomic; a busy timeout lets another process,
// such as the sqlite3 command line, hold the file for a while.

#include "platform/registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/errors.h"
#include "platform/process.h"

namespace platform {

namespace {

constexpr int64_t kRootId = 1;
constexpr int kBusyTimeoutMs = 5000;
constexpr const char kDefaultMachinePath[] = "/var/lib/vortan/registry.db";
constexpr const char kOrderCollation[] = "REGORDER";

constexpr const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL, lname TEXT NOT NULL,"
    " UNIQUE(parent, lname));"
    "INSERT OR IGNORE INTO keys(id, parent, name, lname) VALUES(1, NULL, '', '');"
    "CREATE TABLE IF NOT EXISTS \"values\"("
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL, lname TEXT NOT NULL,"
    " type INTEGER NOT NULL, data BLOB NOT NULL,"
    " seq INTEGER PRIMARY KEY,"
    " UNIQUE(key, lname));";
// A key's values in their order without a pass over every other key's values; stores made
// before it get it when they are opened for writing.
constexpr const char kValueOrderIndex[] =
    "CREATE INDEX IF NOT EXISTS values_in_order ON \"values\"(key, seq)";

long Report(long code) {
  if (code != ErrorSuccess) SetLastError(code);
  return code;
}

long FromSqlite(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return ErrorSuccess;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH: return ErrorAccessDenied;
    default: return ErrorRegistryIoFailed;
  }
}

long FromErrno(int err) {
  return err == EACCES || err == EPERM || err == EROFS ? ErrorAccessDenied : ErrorRegistryIoFailed;
}

int FoldUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

std::string FoldLower(const std::string& name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// Subkey order of the original platform: names compared with a-z folded to A-Z.
int CompareFoldedUpper(void*, int leftSize, const void* left, int rightSize, const void* right) {
  auto l = static_cast<const unsigned char*>(left);
  auto r = static_cast<const unsigned char*>(right);
  int common = std::min(leftSize, rightSize);
  for (int i = 0; i < common; ++i) {
    int diff = FoldUpper(l[i]) - FoldUpper(r[i]);
    if (diff != 0) return diff;
  }
  return leftSize - rightSize;
}

bool SplitKeyPath(const std::string& path, std::vector<std::string>& parts) {
  parts.clear();
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    std::string part = path.substr(start, end == std::string::npos ? end : end - start);
    if (part.empty()) return false;
    parts.push_back(std::move(part));
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

long MakeParentFolders(const std::string& file) {
  for (size_t slash = file.find('/', 1); slash != std::string::npos;
       slash = file.find('/', slash + 1)) {
    std::string folder = file.substr(0, slash);
    if (mkdir(folder.c_str(), 0700) == 0) {
      chmod(folder.c_str(), 0700);  // the umask may have taken owner bits
    } else if (errno != EEXIST) {
      return FromErrno(errno);
    }
  }
  return ErrorSuccess;
}

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Created here rather than by SQLite, which would make it world-readable.
long CreateFileIfMissing(const std::string& file) {
  Descriptor d{open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (d.fd < 0) return errno == EEXIST ? ErrorSuccess : FromErrno(errno);
  return fchmod(d.fd, 0600) == 0 ? ErrorSuccess : FromErrno(errno);
}

// One use of a cached statement: binds in order, resets it when done.
class Query {
 public:
  Query(sqlite3_stmt* stmt, int prepareRc) : stmt_(stmt), rc_(prepareRc) {}
  ~Query() {
    if (stmt_ != nullptr) {
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Int(int64_t value) {
    return Bound(stmt_ ? sqlite3_bind_int64(stmt_, ++index_, value) : rc_);
  }
  Query& Text(const std::string& value) {
    return Bound(stmt_ ? sqlite3_bind_text(stmt_, ++index_, value.data(),
                                           static_cast<int>(value.size()), SQLITE_TRANSIENT)
                       : rc_);
  }
  Query& Blob(const uint8_t* data, uint32_t size) {
    if (stmt_ == nullptr) return *this;
    ++index_;
    // An empty value stays an empty blob, not NULL.
    return Bound(size == 0 ? sqlite3_bind_zeroblob(stmt_, index_, 0)
                           : sqlite3_bind_blob64(stmt_, index_, data, size, SQLITE_TRANSIENT));
  }

  // SQLITE_ROW, SQLITE_DONE or the failure.
  int Step() { return rc_ != SQLITE_OK ? rc_ : sqlite3_step(stmt_); }

  int64_t IntAt(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string TextAt(int column) const {
    auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : "";
  }
  // The column's bytes; blob before bytes, as SQLite asks.
  std::pair<const uint8_t*, uint32_t> BytesAt(int column) const {
    auto data = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
    return {data, static_cast<uint32_t>(sqlite3_column_bytes(stmt_, column))};
  }

 private:
  Query& Bound(int rc) {
    if (rc_ == SQLITE_OK) rc_ = rc;
    return *this;
  }

  sqlite3_stmt* stmt_;
  int rc_;
  int index_ = 0;
};

long Exec(sqlite3* db, const char* sql) {
  return FromSqlite(sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

// One write call as a unit: its own transaction, or a savepoint inside the caller's.
class WriteScope {
 public:
  WriteScope(sqlite3* db, bool inTransaction) : db_(db), nested_(inTransaction) {}
  ~WriteScope() {
    if (started_ && !finished_) Undo();
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;

  long Start() {
    // SQLite rolled the caller's transaction back after a failure: nothing more may join it.
    if (nested_ && sqlite3_get_autocommit(db_)) return ErrorRegistryIoFailed;
    long rc = Exec(db_, nested_ ? "SAVEPOINT regwrite" : "BEGIN IMMEDIATE");
    started_ = rc == ErrorSuccess;
    return rc;
  }

  // Keeps the work when `result` is success, else undoes it; returns the final result.
  long Finish(long result) {
    finished_ = true;
    if (result != ErrorSuccess) {
      Undo();
      return result;
    }
    long rc = Exec(db_, nested_ ? "RELEASE regwrite" : "COMMIT");
    if (rc != ErrorSuccess) Undo();
    return rc;
  }

 private:
  void Undo() {
    if (sqlite3_get_autocommit(db_)) return;
    Exec(db_, nested_ ? "ROLLBACK TO regwrite; RELEASE regwrite" : "ROLLBACK");
  }

  sqlite3* db_;
  bool nested_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace

struct RegistryStore::Impl {
  explicit Impl(std::string file) : path(std::move(file)) {}
  ~Impl() { CloseDatabase(); }

  std::string path;
  std::mutex mutex;
  sqlite3* db = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements;
  bool inTransaction = false;
  int writesBeforeFailure = -1;
  // The ordered subkeys of the key enumerated last, so that enumerating N subkeys one index
  // at a time sorts them once, not N times. Valid until a write call or the end of a
  // transaction here, or a commit by another connection.
  struct SubKeyList {
    bool Valid = false;
    int64_t Key = 0;
    int64_t DataVersion = 0;
    std::vector<std::string> Names;
  } subKeys;
  // Where the last value enumerated stands, so that enumerating N values one index at a time
  // steps from one to the next instead of counting N offsets. Valid as `subKeys` is.
  struct ValueCursor {
    bool Valid = false;
    int64_t Key = 0;
    int64_t DataVersion = 0;
    uint32_t Index = 0;
    int64_t Seq = 0;
  } valueCursor;

  // Drops what was read ahead: after a write call here, at the end of a transaction.
  void ForgetReadAhead() {
    subKeys.Valid = false;
    valueCursor.Valid = false;
  }

  long EnsureOpen();
  void CloseDatabase();
  long Configure();
  long CreateSchemaIfMissing();
  long Exec(const char* sql) { return platform::Exec(db, sql); }
  // The store's version as other connections' commits change it.
  long DataVersion(int64_t& version);
  Query Prepare(const char* sql);
  // Every write call starts here and counts for the test seam; one that `changes` the store
  // drops what was read ahead.
  bool WriteCallFails(bool changes = true);

  long FindChild(int64_t parent, const std::string& name, int64_t& id);
  long Resolve(const std::string& path, int64_t& id);
  long KeyAlive(int64_t id);
  long CreatePath(const std::string& path, int64_t& id, bool& created);
  long Upsert(int64_t id, const std::string& name, uint32_t type, const uint8_t* data,
              uint32_t size);
  long RemoveValue(int64_t id, const std::string& name);
  long RemoveKey(const std::string& path);
  long RemoveTree(const std::string& path);
  long Read(int64_t id, const std::string& name, uint32_t* type, uint8_t* data, uint32_t* size);
  long SubKeyAt(int64_t id, uint32_t index, std::string& name);
  long ValueAt(int64_t id, uint32_t index, std::string& name, uint32_t* type,
               std::vector<uint8_t>* data);
  long Info(int64_t id, RegKeyInfo& info);
};

long RegistryStore::Impl::EnsureOpen() {
  if (db != nullptr) return ErrorSuccess;
  long rc = MakeParentFolders(path);
  if (rc == ErrorSuccess) rc = CreateFileIfMissing(path);
  if (rc != ErrorSuccess) return rc;
  sqlite3* handle = nullptr;
  // No SQLITE_OPEN_CREATE: the file exists with its mode by now, and must not reappear as 0644.
  int src =
      sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (src != SQLITE_OK) {
    sqlite3_close_v2(handle);
    return FromSqlite(src);
  }
  db = handle;
  rc = Configure();
  if (rc != ErrorSuccess) CloseDatabase();
  return rc;
}

void RegistryStore::Impl::CloseDatabase() {
  for (auto& entry : statements) sqlite3_finalize(entry.second);
  statements.clear();
  sqlite3_close_v2(db);
  db = nullptr;
  inTransaction = false;
  ForgetReadAhead();
}

long RegistryStore::Impl::Configure() {
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  int rc = sqlite3_create_collation(db, kOrderCollation, SQLITE_UTF8, nullptr, CompareFoldedUpper);
  if (rc != SQLITE_OK) return FromSqlite(rc);
  long result = Exec("PRAGMA foreign_keys = ON");
  return result != ErrorSuccess ? result : CreateSchemaIfMissing();
}

// Reads first, so that a read-only database with its tables opens for reading.
long RegistryStore::Impl::CreateSchemaIfMissing() {
  {
    Query q = Prepare(
        "SELECT count(*) FROM sqlite_master "
        "WHERE type = 'table' AND name IN ('keys', 'values')");
    int rc = q.Step();
    if (rc != SQLITE_ROW) return FromSqlite(rc);
    if (q.IntAt(0) == 2) {
      Query root = Prepare("SELECT 1 FROM keys WHERE id = 1");
      rc = root.Step();
      if (rc == SQLITE_ROW) {
        // Only speed depends on it: a read-only store without it stays usable.
        Exec(kValueOrderIndex);
        return ErrorSuccess;
      }
      if (rc != SQLITE_DONE) return FromSqlite(rc);
    }
  }
  WriteScope scope(db, inTransaction);
  long rc = scope.Start();
  if (rc == ErrorSuccess) rc = Exec(kSchema);
  if (rc == ErrorSuccess) rc = Exec(kValueOrderIndex);
  return scope.Finish(rc);
}

Query RegistryStore::Impl::Prepare(const char* sql) {
  auto found = statements.find(sql);
  if (found != statements.end()) return Query(found->second, SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return Query(nullptr, rc);
  }
  statements.emplace(sql, stmt);
  return Query(stmt, SQLITE_OK);
}

bool RegistryStore::Impl::WriteCallFails(bool changes) {
  if (changes) ForgetReadAhead();
  if (writesBeforeFailure < 0) return false;
  if (writesBeforeFailure-- > 0) return false;
  return true;  // the countdown is now -1: one failure only
}

long RegistryStore::Impl::FindChild(int64_t parent, const std::string& name, int64_t& id) {
  Query q = Prepare("SELECT id FROM keys WHERE parent = ?1 AND lname = ?2");
  int rc = q.Int(parent).Text(FoldLower(name)).Step();
  if (rc == SQLITE_DONE) return ErrorFileNotFound;
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  id = q.IntAt(0);
  return ErrorSuccess;
}

long RegistryStore::Impl::Resolve(const std::string& path, int64_t& id) {
  std::vector<std::string> parts;
  if (!SplitKeyPath(path, parts)) return ErrorInvalidParameter;
  id = kRootId;
  for (const std::string& part : parts) {
    long rc = FindChild(id, part, id);
    if (rc != ErrorSuccess) return rc;
  }
  return ErrorSuccess;
}

long RegistryStore::Impl::KeyAlive(int64_t id) {
  Query q = Prepare("SELECT 1 FROM keys WHERE id = ?1");
  int rc = q.Int(id).Step();
  if (rc == SQLITE_DONE) return ErrorKeyDeleted;
  return FromSqlite(rc);
}

long RegistryStore::Impl::CreatePath(const std::string& path, int64_t& id, bool& created) {
  std::vector<std::string> parts;
  if (!SplitKeyPath(path, parts)) return ErrorInvalidParameter;
  WriteScope scope(db, inTransaction);
  long rc = scope.Start();
  if (rc != ErrorSuccess) return rc;
  id = kRootId;
  created = false;
  for (const std::string& part : parts) {
    rc = FindChild(id, part, id);
    if (rc == ErrorFileNotFound) {
      Query insert = Prepare("INSERT INTO keys(parent, name, lname) VALUES(?1, ?2, ?3)");
      rc = FromSqlite(insert.Int(id).Text(part).Text(FoldLower(part)).Step());
      id = sqlite3_last_insert_rowid(db);
      created = true;
    }
    if (rc != ErrorSuccess) return scope.Finish(rc);
  }
  return scope.Finish(ErrorSuccess);
}

long RegistryStore::Impl::Upsert(int64_t id, const std::string& name, uint32_t type,
                                 const uint8_t* data, uint32_t size) {
  WriteScope scope(db, inTransaction);
  long rc = scope.Start();
  if (rc != ErrorSuccess) return rc;
  rc = KeyAlive(id);
  if (rc == ErrorSuccess) {
    // On conflict the row keeps its name and seq: the first spelling and place stay.
    Query q = Prepare(
        "INSERT INTO \"values\"(key, name, lname, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT(key, lname) DO UPDATE SET type = excluded.type, data = excluded.data");
    rc = FromSqlite(q.Int(id).Text(name).Text(FoldLower(name)).Int(type).Blob(data, size).Step());
  }
  return scope.Finish(rc);
}

long RegistryStore::Impl::RemoveValue(int64_t id, const std::string& name) {
  WriteScope scope(db, inTransaction);
  long rc = scope.Start();
  if (rc != ErrorSuccess) return rc;
  rc = KeyAlive(id);
  if (rc == ErrorSuccess) {
    Query q = Prepare("DELETE FROM \"values\" WHERE key = ?1 AND lname = ?2");
    rc = FromSqlite(q.Int(id).Text(FoldLower(name)).Step());
    if (rc == ErrorSuccess && sqlite3_changes(db) == 0) rc = ErrorFileNotFound;
  }
  return scope.Finish(rc);
}

long RegistryStore::Impl::RemoveKey(const std::string& path) {
  WriteScope scope(db, inTransaction);
  long rc = scope.Start();
  if (rc != ErrorSuccess) return rc;
  int64_t id = 0;
  rc = Resolve(path, id);
  if (rc != ErrorSuccess) return scope.Finish(rc);
  {
    Query child = Prepare("SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    int step = child.Int(id).Step();
    if (step == SQLITE_ROW) return scope.Finish(ErrorAccessDenied);
    if (step != SQLITE_DONE) return scope.Finish(FromSqlite(step));
  }
  Query values = Prepare("DELETE FROM \"values\" WHERE key = ?1");
  rc = FromSqlite(values.Int(id).Step());
  if (rc == ErrorSuccess) {
    Query key = Prepare("DELETE FROM keys WHERE id = ?1");
    rc = FromSqlite(key.Int(id).Step());
  }
  return scope.Finish(rc);
}

// Explicit rather than left to the foreign keys, which a hand-edited database may lack.
long RegistryStore::Impl::RemoveTree(const std::string& path) {
  WriteScope scope(db, inTransaction);
  long rc = scope.Start();
  if (rc != ErrorSuccess) return rc;
  int64_t id = 0;
  rc = Resolve(path, id);
  if (rc != ErrorSuccess) return scope.Finish(rc);
  // UNION rather than UNION ALL: a cycle written by hand must not recurse for ever.
  Query values = Prepare(
      "WITH RECURSIVE tree(id) AS "
      "(SELECT ?1 UNION SELECT k.id FROM keys k JOIN tree ON k.parent = tree.id) "
      "DELETE FROM \"values\" WHERE key IN tree");
  rc = FromSqlite(values.Int(id).Step());
  if (rc == ErrorSuccess) {
    Query keys = Prepare(
        "WITH RECURSIVE tree(id) AS "
        "(SELECT ?1 UNION SELECT k.id FROM keys k JOIN tree ON k.parent = tree.id) "
        "DELETE FROM keys WHERE id IN tree");
    rc = FromSqlite(keys.Int(id).Step());
  }
  return scope.Finish(rc);
}

long RegistryStore::Impl::Read(int64_t id, const std::string& name, uint32_t* type, uint8_t* data,
                               uint32_t* size) {
  Query q = Prepare("SELECT type, data FROM \"values\" WHERE key = ?1 AND lname = ?2");
  int rc = q.Int(id).Text(FoldLower(name)).Step();
  if (rc == SQLITE_DONE) return ErrorFileNotFound;
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  auto [bytes, stored] = q.BytesAt(1);
  if (type != nullptr) *type = static_cast<uint32_t>(q.IntAt(0));
  long result = ErrorSuccess;
  if (data != nullptr) {
    if (*size < stored) {
      result = ErrorMoreData;
    } else if (stored > 0) {
      std::memcpy(data, bytes, stored);
    }
  }
  if (size != nullptr) *size = stored;
  return result;
}

long RegistryStore::Impl::DataVersion(int64_t& version) {
  Query q = Prepare("PRAGMA data_version");
  int rc = q.Step();
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  version = q.IntAt(0);
  return ErrorSuccess;
}

long RegistryStore::Impl::SubKeyAt(int64_t id, uint32_t index, std::string& name) {
  int64_t dataVersion = 0;
  long versionRc = DataVersion(dataVersion);
  if (versionRc != ErrorSuccess) return versionRc;
  int rc = SQLITE_OK;
  if (!subKeys.Valid || subKeys.Key != id || subKeys.DataVersion != dataVersion) {
    subKeys = SubKeyList{};
    Query q = Prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY name COLLATE REGORDER");
    q.Int(id);
    while ((rc = q.Step()) == SQLITE_ROW) subKeys.Names.push_back(q.TextAt(0));
    if (rc != SQLITE_DONE) {
      subKeys = SubKeyList{};
      return FromSqlite(rc);
    }
    subKeys.Valid = true;
    subKeys.Key = id;
    subKeys.DataVersion = dataVersion;
  }
  if (index >= subKeys.Names.size()) return ErrorNoMoreItems;
  name = subKeys.Names[index];
  return ErrorSuccess;
}

long RegistryStore::Impl::ValueAt(int64_t id, uint32_t index, std::string& name, uint32_t* type,
                                  std::vector<uint8_t>* data) {
  int64_t dataVersion = 0;
  long versionRc = DataVersion(dataVersion);
  if (versionRc != ErrorSuccess) return versionRc;
  bool next = valueCursor.Valid && valueCursor.Key == id &&
              valueCursor.DataVersion == dataVersion && index == valueCursor.Index + 1;
  valueCursor.Valid = false;
  Query q = next ? Prepare("SELECT name, type, data, seq FROM \"values\" WHERE key = ?1 AND"
                           " seq > ?2 ORDER BY seq LIMIT 1")
                 : Prepare("SELECT name, type, data, seq FROM \"values\" WHERE key = ?1"
                           " ORDER BY seq LIMIT 1 OFFSET ?2");
  int rc = (next ? q.Int(id).Int(valueCursor.Seq) : q.Int(id).Int(index)).Step();
  if (rc == SQLITE_DONE) return ErrorNoMoreItems;
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  valueCursor = ValueCursor{true, id, dataVersion, index, q.IntAt(3)};
  name = q.TextAt(0);
  if (type != nullptr) *type = static_cast<uint32_t>(q.IntAt(1));
  if (data != nullptr) {
    auto [bytes, stored] = q.BytesAt(2);
    data->assign(bytes, bytes + (bytes ? stored : 0));
  }
  return ErrorSuccess;
}

long RegistryStore::Impl::Info(int64_t id, RegKeyInfo& info) {
  Query keys = Prepare(
      "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent = ?1");
  int rc = keys.Int(id).Step();
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  Query values = Prepare(
      "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0),"
      " coalesce(max(length(CAST(data AS BLOB))), 0) FROM \"values\" WHERE key = ?1");
  rc = values.Int(id).Step();
  if (rc != SQLITE_ROW) return FromSqlite(rc);
  info.SubKeyCount = static_cast<uint32_t>(keys.IntAt(0));
  info.MaxSubKeyNameLength = static_cast<uint32_t>(keys.IntAt(1));
  info.ValueCount = static_cast<uint32_t>(values.IntAt(0));
  info.MaxValueNameLength = static_cast<uint32_t>(values.IntAt(1));
  info.MaxValueDataSize = static_cast<uint32_t>(values.IntAt(2));
  return ErrorSuccess;
}

// ---- RegKey ----

RegKey::RegKey(RegKey&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)), id_(std::exchange(other.id_, 0)) {}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    store_ = std::exchange(other.store_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void RegKey::Close() {
  store_ = nullptr;
  id_ = 0;
}

// ---- RegistryStore ----

RegistryStore::RegistryStore(std::string path)
    : path_(path), impl_(std::make_unique<Impl>(std::move(path))) {}

RegistryStore::~RegistryStore() = default;

long RegistryStore::CheckHandle(const RegKey& key) const {
  return key.store_ == this && key.id_ != 0 ? ErrorSuccess : ErrorInvalidHandle;
}

long RegistryStore::Open() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return Report(impl_->EnsureOpen());
}

long RegistryStore::CreateKey(const std::string& path, RegKey& key, bool* existed) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  key.Close();
  // Opening a key that exists changes nothing: a load that opens or creates each record's
  // subkeys keeps the enumeration of the records it walks.
  if (impl_->WriteCallFails(false)) return Report(ErrorRegistryIoFailed);
  long rc = impl_->EnsureOpen();
  int64_t id = 0;
  bool created = false;
  if (rc == ErrorSuccess) rc = impl_->CreatePath(path, id, created);
  if (created || rc != ErrorSuccess) impl_->ForgetReadAhead();
  if (rc != ErrorSuccess) return Report(rc);
  key.store_ = this;
  key.id_ = id;
  if (existed != nullptr) *existed = !created;
  return ErrorSuccess;
}

long RegistryStore::OpenKey(const std::string& path, RegKey& key) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  key.Close();
  long rc = impl_->EnsureOpen();
  int64_t id = 0;
  if (rc == ErrorSuccess) rc = impl_->Resolve(path, id);
  if (rc != ErrorSuccess) return Report(rc);
  key.store_ = this;
  key.id_ = id;
  return ErrorSuccess;
}

long RegistryStore::QueryValue(const RegKey& key, const std::string& name, uint32_t* type,
                               uint8_t* data, uint32_t* size) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  long rc = data != nullptr && size == nullptr ? ErrorInvalidParameter : CheckHandle(key);
  if (rc == ErrorSuccess) rc = impl_->EnsureOpen();
  if (rc == ErrorSuccess) rc = impl_->KeyAlive(key.id_);
  if (rc == ErrorSuccess) rc = impl_->Read(key.id_, name, type, data, size);
  return Report(rc);
}

long RegistryStore::SetValue(const RegKey& key, const std::string& name, uint32_t type,
                             const uint8_t* data, uint32_t size) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->WriteCallFails()) return Report(ErrorRegistryIoFailed);
  long rc = data == nullptr && size != 0 ? ErrorInvalidParameter : CheckHandle(key);
  if (rc == ErrorSuccess) rc = impl_->EnsureOpen();
  if (rc == ErrorSuccess) rc = impl_->Upsert(key.id_, name, type, data, size);
  return Report(rc);
}

long RegistryStore::DeleteValue(const RegKey& key, const std::string& name) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->WriteCallFails()) return Report(ErrorRegistryIoFailed);
  long rc = CheckHandle(key);
  if (rc == ErrorSuccess) rc = impl_->EnsureOpen();
  if (rc == ErrorSuccess) rc = impl_->RemoveValue(key.id_, name);
  return Report(rc);
}

long RegistryStore::DeleteKey(const std::string& path) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->WriteCallFails()) return Report(ErrorRegistryIoFailed);
  long rc = impl_->EnsureOpen();
  if (rc == ErrorSuccess) rc = impl_->RemoveKey(path);
  return Report(rc);
}

long RegistryStore::DeleteTree(const std::string& path) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->WriteCallFails()) return Report(ErrorRegistryIoFailed);
  long rc = impl_->EnsureOpen();
  if (rc == ErrorSuccess) rc = impl_->RemoveTree(path);
  return Report(rc);
}

long RegistryStore::EnumKey(const RegKey& key, uint32_t index, std::string& name,
                            uint32_t maxLength) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  name.clear();
  long rc = CheckHandle(key);
  if (rc == ErrorSuccess) rc = impl_->EnsureOpen();
  if (rc == ErrorSuccess) rc = impl_->KeyAlive(key.id_);
  if (rc == ErrorSuccess) rc = impl_->SubKeyAt(key.id_, index, name);
  if (rc == ErrorSuccess && maxLength != 0 && name.size() > maxLength) {
    name.clear();
    rc = ErrorMoreData;
  }
  return Report(rc);
}

long RegistryStore::EnumValue(const RegKey& key, uint32_t index, std::string& name, uint32_t* type,
                              std::vector<uint8_t>* data) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  name.clear();
  long rc = CheckHandle(key);
  if (rc == ErrorSuccess) rc = impl_->EnsureOpen();
  if (rc == ErrorSuccess) rc = impl_->KeyAlive(key.id_);
  if (rc == ErrorSuccess) rc = impl_->ValueAt(key.id_, index, name, type, data);
  return Report(rc);
}

long RegistryStore::QueryInfoKey(const RegKey& key, RegKeyInfo& info) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  info = RegKeyInfo{};
  long rc = CheckHandle(key);
  if (rc == ErrorSuccess) rc = impl_->EnsureOpen();
  if (rc == ErrorSuccess) rc = impl_->KeyAlive(key.id_);
  if (rc == ErrorSuccess) rc = impl_->Info(key.id_, info);
  return Report(rc);
}

long RegistryStore::Begin() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->inTransaction) return Report(ErrorInvalidParameter);
  long rc = impl_->EnsureOpen();
  if (rc == ErrorSuccess) rc = impl_->Exec("BEGIN IMMEDIATE");
  impl_->inTransaction = rc == ErrorSuccess;
  return Report(rc);
}

long RegistryStore::Commit() {
  if (beforeCommit_) beforeCommit_();
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (!impl_->inTransaction) return Report(ErrorInvalidParameter);
  impl_->ForgetReadAhead();  // a failing commit rolls back
  impl_->inTransaction = false;
  // Already rolled back by SQLite after a failure: the work is lost, so the commit fails.
  if (sqlite3_get_autocommit(impl_->db)) return Report(ErrorRegistryIoFailed);
  long rc = impl_->Exec("COMMIT");
  if (rc != ErrorSuccess && !sqlite3_get_autocommit(impl_->db)) impl_->Exec("ROLLBACK");
  return Report(rc);
}

long RegistryStore::Rollback() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (!impl_->inTransaction) return Report(ErrorInvalidParameter);
  impl_->ForgetReadAhead();
  impl_->inTransaction = false;
  if (sqlite3_get_autocommit(impl_->db)) return ErrorSuccess;
  return Report(impl_->Exec("ROLLBACK"));
}

void RegistryStore::FailWriteAfter(int n) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->writesBeforeFailure = n < 0 ? -1 : n;
}

void RegistryStore::BeforeCommitForTests(std::function<void()> hook) {
  beforeCommit_ = std::move(hook);
}

namespace {
std::string& MachineRegistryDefault() {
  static std::string path = kDefaultMachinePath;
  return path;
}
}  // namespace

void SetMachineRegistryDefault(const std::string& path) { MachineRegistryDefault() = path; }

RegistryStore& MachineRegistry() {
  // Never destroyed: threads still running at exit may use it.
  static RegistryStore* store = [] {
    std::string path = EnvironmentValue("VORTAN_REGISTRY").value_or("");
    return new RegistryStore(path.empty() ? MachineRegistryDefault() : path);
  }();
  return *store;
}

}  // namespace platform
