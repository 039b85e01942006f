#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/drive_map.h"
#include "platform/ascii_case.h"
#include "platform/errors.h"
#include "platform/name_index.h"
#include "platform/net.h"
#include "platform/share_table.h"

namespace platform {

namespace {

// A descriptor closed with its owner, or one lent by a DirectoryReuse, which closes it itself.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  static OwnedFd Lent(int fd) {
    OwnedFd lent(fd);
    lent.owned_ = false;
    return lent;
  }
  ~OwnedFd() { Reset(); }
  OwnedFd(OwnedFd&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), owned_(std::exchange(other.owned_, true)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
      owned_ = std::exchange(other.owned_, true);
    }
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Only for an owned descriptor: a lent one stays its lender's.
  int Release() { return std::exchange(fd_, -1); }
  void Reset() {
    if (fd_ >= 0 && owned_) close(fd_);
    fd_ = -1;
    owned_ = true;
  }

 private:
  int fd_ = -1;
  bool owned_ = true;
};

class DirectoryStream {
 public:
  // Takes the descriptor over when the stream can be made.
  explicit DirectoryStream(OwnedFd& fd) : stream_(fdopendir(fd.Get())) {
    if (stream_ != nullptr) fd.Release();
  }
  ~DirectoryStream() {
    if (stream_ != nullptr) closedir(stream_);
  }
  DirectoryStream(const DirectoryStream&) = delete;
  DirectoryStream& operator=(const DirectoryStream&) = delete;

  DIR* Get() const { return stream_; }

 private:
  DIR* stream_;
};

// How a name shows to the daemon.
enum class Probe { Visible, Invisible, Missing, Failed };

struct Entry {
  std::string Name;     // as stored on disk
  struct stat Status;   // the target's for a followed link
  bool IsLink = false;
};

// The directories that the live DirectoryReuse of this thread has opened, by the path that
// led to them, and the directory that GetEntry found last, by the same key of its own path
// (FoundKey empty: none).
struct ReusedDirectories {
  static constexpr size_t kMost = 8;
  std::vector<std::pair<std::string, int>> Opened;
  std::string FoundKey;
  Entry Found;

  void Clear() {
    for (auto& opened : Opened) close(opened.second);
    Opened.clear();
    FoundKey.clear();
  }
};

// The set lives as long as its thread, so that a command costs no allocation for it; `reused`
// points at it while a DirectoryReuse lives.
thread_local ReusedDirectories threadsDirectories;
thread_local ReusedDirectories* reused = nullptr;

// A change of the tree may move or remove a directory opened before: what was opened before
// it and during it is opened afresh after it.
struct ForgetReusedDirectories {
  ForgetReusedDirectories() { Forget(); }
  ~ForgetReusedDirectories() { Forget(); }
  static void Forget() {
    if (reused != nullptr) reused->Clear();
  }
};

// A link that a local user could have planted must not lead an FTP user out of the tree.
bool IsTrustedLink(const struct stat& link) { return link.st_uid == 0 || link.st_uid == geteuid(); }

bool IsReadOnly(const struct stat& st) { return (st.st_mode & 0222) == 0; }

bool IsHiddenName(const std::string& name) {
  return !name.empty() && name[0] == '.' && name != "." && name != "..";
}

FileKey KeyOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

int NoFollowUnlessLink(const Entry& entry) { return entry.IsLink ? 0 : O_NOFOLLOW; }

DirEntry MakeDirEntry(const std::string& name, const struct stat& st) {
  DirEntry entry;
  entry.Name = name;
  entry.IsDirectory = S_ISDIR(st.st_mode);
  entry.IsHidden = IsHiddenName(name);
  entry.IsReadOnly = IsReadOnly(st);
  entry.Size = entry.IsDirectory ? 0 : static_cast<uint64_t>(st.st_size);
  entry.ModifiedTime = static_cast<int64_t>(st.st_mtim.tv_sec);
  return entry;
}

// Looks at exactly `name` in `dir`.
Probe ProbeName(int dir, const std::string& name, Entry& entry) {
  struct stat st;
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Probe::Missing;
    FailWithErrno();
    return Probe::Failed;
  }
  bool isLink = S_ISLNK(st.st_mode);
  if (isLink && (!IsTrustedLink(st) || fstatat(dir, name.c_str(), &st, 0) != 0)) {
    return Probe::Invisible;
  }
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return Probe::Invisible;
  entry.Name = name;
  entry.Status = st;
  entry.IsLink = isLink;
  return Probe::Visible;
}

// A directory read costs about as much per dozen entries as one lookup of a name: a missing
// name with few letters is looked for in each of its other spellings instead, so that a new
// name in a large directory does not read it whole. Each spelling looked up leaves the kernel
// a cached note of its absence, so a name has at most kMostOtherSpellings (five letters).
constexpr off_t kDirectoryBytesPerSpelling = 256;
constexpr size_t kMostOtherSpellings = 31;

// Every spelling of `wanted` but itself that differs in ASCII case only, in byte order; false
// when there are more than `most`.
bool OtherSpellings(const std::string& wanted, size_t most, std::vector<std::string>& spellings) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (AsciiLower(wanted[i]) != AsciiUpper(wanted[i])) letters.push_back(i);
  }
  if (letters.size() >= 16 || (size_t{1} << letters.size()) - 1 > most) return false;
  for (size_t mask = 0; mask < (size_t{1} << letters.size()); ++mask) {
    std::string spelling = wanted;
    for (size_t bit = 0; bit < letters.size(); ++bit) {
      char& c = spelling[letters[bit]];
      c = (mask >> bit & 1) != 0 ? AsciiUpper(c) : AsciiLower(c);
    }
    if (spelling != wanted) spellings.push_back(std::move(spelling));
  }
  std::sort(spellings.begin(), spellings.end());
  return true;
}

// The other spellings of `wanted` looked up one by one, where that costs less than reading the
// directory `st` describes; false when the directory is to be read instead.
bool LookUpSpellings(int dir, const struct stat& st, const std::string& wanted, Entry& entry,
                     Probe& found) {
  if (st.st_size < kDirectoryBytesPerSpelling) return false;
  size_t most = std::min(static_cast<size_t>(st.st_size / kDirectoryBytesPerSpelling),
                         kMostOtherSpellings);
  std::vector<std::string> spellings;
  if (!OtherSpellings(wanted, most, spellings)) return false;
  found = Probe::Missing;
  for (const std::string& name : spellings) {
    if (ProbeName(dir, name, entry) == Probe::Visible) {
      found = Probe::Visible;
      break;
    }
  }
  return true;
}

// What an index gave: the directory's key, and its stamp for NameIndex::Forget.
struct IndexAnswer {
  FileKey Key;
  std::uint64_t Stamp;
};

// The first of `names` that is visible; one found missing is forgotten by the index that gave
// it (`index`, null where the names come from the directory itself).
Probe FirstVisible(int dir, const std::vector<std::string>& names, const IndexAnswer* index,
                   Entry& entry) {
  for (const std::string& name : names) {
    switch (ProbeName(dir, name, entry)) {
      case Probe::Visible: return Probe::Visible;
      case Probe::Missing:
        if (index != nullptr) NameIndex::Instance().Forget(index->Key, name, index->Stamp);
        break;
      default: break;
    }
  }
  return Probe::Missing;
}

// The first visible entry, in byte order, whose name matches `wanted` but for ASCII case:
// from the directory's index where it has one, else from its other spellings or a read.
Probe ScanForName(int dir, const std::string& wanted, Entry& entry) {
  struct stat st;
  if (fstat(dir, &st) != 0) return Probe::Missing;
  // A read would find nothing in a directory that cannot be read.
  if (faccessat(dir, ".", R_OK, AT_EACCESS) != 0) return Probe::Missing;
  NameIndex& index = NameIndex::Instance();
  std::vector<std::string> matches;
  IndexAnswer answer{KeyOf(st), 0};
  bool indexed = index.Candidates(dir, answer.Key, wanted, matches, answer.Stamp);
  if (!indexed) {
    if (Probe found; LookUpSpellings(dir, st, wanted, entry, found)) return found;
    // What a failing read gave before it failed is looked at all the same.
    ReadDirectoryNames(dir, [&wanted, &matches](const char* name) {
      if (SameIgnoringCase(name, wanted)) matches.emplace_back(name);
    });
    std::sort(matches.begin(), matches.end());
  }
  return FirstVisible(dir, matches, indexed ? &answer : nullptr, entry);
}

// Where the directory has an index, it answers for the name: false when it has none, and the
// caller looks in the directory itself.
bool FindInIndex(int dir, const std::string& wanted, Entry& entry, Probe& found) {
  NameIndex& index = NameIndex::Instance();
  if (index.Empty()) return false;
  struct stat st;
  if (fstat(dir, &st) != 0) return false;
  IndexAnswer answer{KeyOf(st), 0};
  std::vector<std::string> names;
  if (!index.KnownCandidates(answer.Key, wanted, names, answer.Stamp)) return false;
  // The exact name first, as its own lookup would find it.
  if (auto exact = std::find(names.begin(), names.end(), wanted); exact != names.end()) {
    found = ProbeName(dir, wanted, entry);
    if (found != Probe::Missing) return true;
    index.Forget(answer.Key, wanted, answer.Stamp);
    names.erase(exact);
  }
  // Another case, as ScanForName finds it: none in a directory that cannot be read.
  bool readable = !names.empty() && faccessat(dir, ".", R_OK, AT_EACCESS) == 0;
  found = readable ? FirstVisible(dir, names, &answer, entry) : Probe::Missing;
  return true;
}

// The exact name when it exists at all, else another case of it: the daemon lower-cases its
// paths, and a scan for every lookup would make deep trees slow.
Probe FindName(int dir, const std::string& name, Entry& entry,
               LookFirst first = LookFirst::InDirectory) {
  if (Probe found; first == LookFirst::InNameList && FindInIndex(dir, name, entry, found)) {
    return found;
  }
  Probe probe = ProbeName(dir, name, entry);
  return probe == Probe::Missing ? ScanForName(dir, name, entry) : probe;
}

bool FindVisible(int dir, const std::string& name, Entry& entry,
                 LookFirst first = LookFirst::InDirectory) {
  switch (FindName(dir, name, entry, first)) {
    case Probe::Visible: return true;
    case Probe::Failed: return false;
    default: return Fail(ErrorFileNotFound);
  }
}

// Looks at an entry found before once more, by its exact name, for a decision that must
// hold while the share table is locked.
bool ProbeAgain(int dir, Entry& entry) {
  switch (ProbeName(dir, entry.Name, entry)) {
    case Probe::Visible: return true;
    case Probe::Failed: return false;
    default: return Fail(ErrorFileNotFound);
  }
}

// A trusted link is followed by a second lookup of its name: it must still lead where the
// checked one did, or another link swapped in meanwhile would be followed instead.
bool StillTheCheckedTarget(int fd, const Entry& entry) {
  struct stat st;
  if (!entry.IsLink || (fstat(fd, &st) == 0 && KeyOf(st) == KeyOf(entry.Status))) return true;
  errno = ENOENT;
  return false;
}

OwnedFd OpenChildDirectory(int dir, const Entry& entry, int flags) {
  OwnedFd child(openat(dir, entry.Name.c_str(),
                       flags | O_DIRECTORY | O_CLOEXEC | NoFollowUnlessLink(entry)));
  if (child.Valid() && !StillTheCheckedTarget(child.Get(), entry)) return OwnedFd();
  return child;
}

bool EnterDirectory(OwnedFd& dir, const std::string& name) {
  Entry entry;
  Probe probe = FindName(dir.Get(), name, entry);
  if (probe == Probe::Failed) return false;
  if (probe != Probe::Visible || !S_ISDIR(entry.Status.st_mode)) return Fail(ErrorPathNotFound);
  OwnedFd child = OpenChildDirectory(dir.Get(), entry, O_PATH);
  if (!child.Valid()) return FailWithErrno(true);
  dir = std::move(child);
  return true;
}

std::atomic<bool> exactOpenUnsupported{false};

// The first `count` names below `root` as spelled, in one call that refuses every symbolic link
// on the way: where each name exists in that case and none is a link, it reaches what the walk
// of EnterDirectory reaches, for one system call instead of two per name. False, `dir`
// untouched, otherwise (the walk then decides).
bool OpenExactPrefix(int root, const DrivePath& path, size_t count, OwnedFd& dir) {
  if (count == 0 || exactOpenUnsupported) return false;
  std::string relative = path.Names[0];
  for (size_t i = 1; i < count; ++i) relative.append("/").append(path.Names[i]);
  struct open_how how = {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
  long fd = syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
  if (fd < 0) {
    if (errno == ENOSYS) exactOpenUnsupported = true;
    return false;
  }
  dir = OwnedFd(static_cast<int>(fd));
  return true;
}

// The drive's directory and the first `count` names as spelled, in one call that refuses every
// symbolic link, the drive's own path included: where that finds the directory, the drive has
// no link in its path and the call reaches what OpenExactPrefix would. `exact` is false when a
// name on the way does not exist as spelled (the walk then decides), true when the call was
// refused for another reason (a link, perhaps in the drive's path).
bool OpenExactPath(const DrivePath& path, size_t count, OwnedFd& dir, bool& exact) {
  exact = true;
  if (count == 0 || exactOpenUnsupported) return false;
  std::string whole = path.Root;
  for (size_t i = 0; i < count; ++i) {
    if (whole.back() != '/') whole += '/';
    whole += path.Names[i];
  }
  struct open_how how = {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = syscall(SYS_openat2, AT_FDCWD, whole.c_str(), &how, sizeof how);
  if (fd < 0) {
    if (errno == ENOSYS) exactOpenUnsupported = true;
    exact = errno != ENOENT && errno != ENOTDIR;
    return false;
  }
  dir = OwnedFd(static_cast<int>(fd));
  return true;
}

bool OpenDirectoryPrefixAfresh(const DrivePath& path, size_t count, OwnedFd& dir);

// The path of the first `count` names of `path`, as a key.
std::string PrefixKey(const DrivePath& path, size_t count) {
  std::string key = path.Root;
  for (size_t i = 0; i < count; ++i) key.append("/").append(path.Names[i]);
  return key;
}

// The directory kept under `key` by the live DirectoryReuse, or -1.
int ReusedDirectory(const std::string& key) {
  for (const auto& opened : reused->Opened) {
    if (opened.first == key) return opened.second;
  }
  return -1;
}

// Hands an owned `dir` over to the live DirectoryReuse under `key`, where it has room; `dir`
// is then lent by it.
void KeepForReuse(std::string key, OwnedFd& dir) {
  if (reused->Opened.size() >= ReusedDirectories::kMost) return;
  reused->Opened.emplace_back(std::move(key), dir.Get());
  dir = OwnedFd::Lent(dir.Release());
}

// Opens the directory that the first `count` names of `path` lead to; under a DirectoryReuse,
// once.
bool OpenDirectoryPrefix(const DrivePath& path, size_t count, OwnedFd& dir) {
  if (reused == nullptr || count == 0) return OpenDirectoryPrefixAfresh(path, count, dir);
  std::string key = PrefixKey(path, count);
  if (int kept = ReusedDirectory(key); kept >= 0) {
    dir = OwnedFd::Lent(kept);
    return true;
  }
  if (!OpenDirectoryPrefixAfresh(path, count, dir)) return false;
  KeepForReuse(std::move(key), dir);
  return true;
}

bool OpenDirectoryPrefixAfresh(const DrivePath& path, size_t count, OwnedFd& dir) {
  bool tryExact = true;
  if (OpenExactPath(path, count, dir, tryExact)) return true;
  dir = OwnedFd(open(path.Root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valid()) return FailWithErrno(true);
  OwnedFd exact;
  if (tryExact && OpenExactPrefix(dir.Get(), path, count, exact)) {
    dir = std::move(exact);
    return true;
  }
  for (size_t i = 0; i < count; ++i) {
    if (!EnterDirectory(dir, path.Names[i])) return false;
  }
  return true;
}

// Opens the directory that holds the last name of `path`, parsed into `parsed`. A path
// without a name fails with `noNameError`; `fileOnly` makes a final separator fail with
// ErrorFileNotFound.
bool OpenParent(const std::string& path, bool fileOnly, long noNameError, DrivePath& parsed,
                OwnedFd& parent, std::string& name) {
  if (!ParseDrivePath(path, parsed)) return false;
  if (parsed.Names.empty()) return Fail(noNameError);
  if (fileOnly && parsed.TrailingSeparator) return Fail(ErrorFileNotFound);
  if (!OpenDirectoryPrefix(parsed, parsed.Names.size() - 1, parent)) return false;
  name = parsed.Names.back();
  return true;
}

bool OpenParent(const std::string& path, bool fileOnly, long noNameError, OwnedFd& parent,
                std::string& name) {
  DrivePath parsed;
  return OpenParent(path, fileOnly, noNameError, parsed, parent, name);
}

// The path walk asks of each directory on the way whether it exists (GetEntry) and then whether
// it can be listed: the second takes the entry that the first has just looked at. Only a
// directory is noted, which no call here changes without forgetting the reused directories.
void NoteFoundDirectory(const DrivePath& path, const Entry& entry) {
  if (reused == nullptr || !S_ISDIR(entry.Status.st_mode)) return;
  reused->FoundKey = PrefixKey(path, path.Names.size());
  reused->Found = entry;
}

bool TakeFoundDirectory(const DrivePath& path, Entry& entry) {
  if (reused == nullptr || reused->FoundKey.empty() ||
      reused->FoundKey != PrefixKey(path, path.Names.size())) {
    return false;
  }
  entry = reused->Found;
  return true;
}

// --- Listing ---

// Opens the directory `parsed` names for reading; `parent` is left closed at a drive root.
bool OpenListedDirectory(const DrivePath& parsed, OwnedFd& parent, OwnedFd& listed) {
  if (parsed.Names.empty()) {
    listed = OwnedFd(open(parsed.Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return listed.Valid() || FailWithErrno(true);
  }
  if (!OpenDirectoryPrefix(parsed, parsed.Names.size() - 1, parent)) return false;
  Entry entry;
  if (!TakeFoundDirectory(parsed, entry) &&
      !FindVisible(parent.Get(), parsed.Names.back(), entry)) {
    return false;
  }
  if (!S_ISDIR(entry.Status.st_mode)) return Fail(ErrorPathNotFound);
  listed = OpenChildDirectory(parent.Get(), entry, O_RDONLY);
  return listed.Valid() || FailWithErrno();
}

bool AddDotEntry(const char* name, int dir, std::vector<DirEntry>& entries) {
  struct stat st;
  if (fstat(dir, &st) != 0) return FailWithErrno();
  entries.push_back(MakeDirEntry(name, st));
  return true;
}

bool ReadVisibleEntries(DIR* stream, std::vector<DirEntry>& entries) {
  int dir = dirfd(stream);
  for (;;) {
    errno = 0;
    struct dirent* item = readdir(stream);
    if (item == nullptr) return errno == 0 || FailWithErrno();
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    Entry entry;
    if (ProbeName(dir, name, entry) == Probe::Visible) {
      entries.push_back(MakeDirEntry(name, entry.Status));
    }
  }
}

// --- Opening files ---

struct OpenRequest {
  unsigned Access;
  unsigned Share;
  Disposition Mode;
  unsigned CreateMode;
};

struct OpenedFile {
  OwnedFd Fd;
  FileKey Key;
  unsigned Access = 0;
  unsigned Share = 0;
};

// By access bits: an open without access only pins the file; O_PATH cannot create, so a
// probe that creates holds the new file open for reading.
constexpr int kOpenFlags[] = {O_PATH, O_RDONLY, O_WRONLY, O_RDWR};
constexpr int kCreateFlags[] = {O_RDONLY, O_RDONLY, O_WRONLY, O_RDWR};

bool Truncates(Disposition mode) {
  return mode == Disposition::CreateAlways || mode == Disposition::TruncateExisting;
}

bool Creates(Disposition mode) {
  return mode == Disposition::CreateNew || mode == Disposition::CreateAlways ||
         mode == Disposition::OpenAlways || mode == Disposition::CreateAsSpelled;
}

// Emptying a file writes to it, for the share modes as for the descriptor.
unsigned EffectiveAccess(const OpenRequest& request) {
  unsigned access = request.Access & (AccessRead | AccessWrite);
  return Truncates(request.Mode) ? access | AccessWrite : access;
}

bool ClearNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return FailWithErrno();
  if ((flags & O_NONBLOCK) == 0) return true;
  return fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 || FailWithErrno();
}

// Registers first and truncates after, so that an open the share modes refuse never empties
// a file that someone is downloading.
bool Register(OwnedFd& fd, const struct stat& st, unsigned access, const OpenRequest& request,
              bool created, OpenedFile& opened) {
  FileKey key = KeyOf(st);
  ShareTable& table = ShareTable::Instance();
  if (!table.Add(key, access, request.Share)) return Fail(ErrorSharingViolation);
  if (!created && Truncates(request.Mode) && ftruncate(fd.Get(), 0) != 0) {
    FailWithErrno();
    table.Remove(key, access, request.Share);
    return false;
  }
  opened.Fd = std::move(fd);
  opened.Key = key;
  opened.Access = access;
  opened.Share = request.Share;
  return true;
}

// Checks what the descriptor turned out to be: the name may have been swapped since the
// lookup.
bool FinishOpen(OwnedFd& fd, unsigned access, const OpenRequest& request, bool created,
                OpenedFile& opened) {
  struct stat st;
  if (fstat(fd.Get(), &st) != 0) return FailWithErrno();
  if (S_ISDIR(st.st_mode)) return Fail(ErrorAccessDenied);
  if (!S_ISREG(st.st_mode)) return Fail(ErrorFileNotFound);
  // Root passes every permission check, so read-only files are enforced here.
  if (!created && (access & AccessWrite) != 0 && IsReadOnly(st)) return Fail(ErrorAccessDenied);
  if (!created && !ClearNonBlocking(fd.Get())) return false;
  return Register(fd, st, access, request, created, opened);
}

bool OpenFound(int dir, const Entry& entry, const OpenRequest& request, OpenedFile& opened) {
  if (request.Mode == Disposition::CreateNew) return Fail(ErrorFileExists);
  if (S_ISDIR(entry.Status.st_mode)) return Fail(ErrorAccessDenied);
  unsigned access = EffectiveAccess(request);
  // Non-blocking, so that a FIFO swapped in for the file cannot hang the open.
  int flags = kOpenFlags[access] | O_NONBLOCK | O_CLOEXEC | NoFollowUnlessLink(entry);
  OwnedFd fd(openat(dir, entry.Name.c_str(), flags));
  if (!fd.Valid()) {
    // A link or a FIFO without a reader put in its place is as good as absent.
    return (errno == ELOOP || errno == ENXIO) ? Fail(ErrorFileNotFound) : FailWithErrno();
  }
  if (!StillTheCheckedTarget(fd.Get(), entry)) return Fail(ErrorFileNotFound);
  return FinishOpen(fd, access, request, false, opened);
}

enum class Created { Yes, Exists, Failed };

Created CreateNamed(int dir, const std::string& name, const OpenRequest& request,
                    OpenedFile& opened) {
  unsigned access = EffectiveAccess(request);
  // O_EXCL makes a new regular file, never a FIFO that could hang the open: it needs no
  // non-blocking open, whose flag would have to be cleared afterwards.
  int flags = kCreateFlags[access] | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  OwnedFd fd(openat(dir, name.c_str(), flags, static_cast<mode_t>(request.CreateMode)));
  if (!fd.Valid()) {
    if (errno == EEXIST) return Created::Exists;
    FailWithErrno();
    return Created::Failed;
  }
  return FinishOpen(fd, access, request, true, opened) ? Created::Yes : Created::Failed;
}

bool OpenInDirectory(int dir, const std::string& name, const OpenRequest& request,
                     OpenedFile& opened) {
  if (request.Mode == Disposition::CreateAsSpelled) {
    switch (CreateNamed(dir, name, request, opened)) {
      case Created::Yes: return true;
      case Created::Exists: return Fail(ErrorFileExists);
      case Created::Failed: return false;
    }
  }
  // A second round covers a file that appeared between the lookup and the create.
  for (int round = 0; round < 2; ++round) {
    Entry entry;
    Probe probe = FindName(dir, name, entry);
    if (probe == Probe::Failed) return false;
    if (probe == Probe::Visible) return OpenFound(dir, entry, request, opened);
    if (!Creates(request.Mode)) return Fail(ErrorFileNotFound);
    Created created = CreateNamed(dir, name, request, opened);
    if (created != Created::Exists) return created == Created::Yes;
    if (request.Mode == Disposition::CreateNew) return Fail(ErrorFileExists);
  }
  // The name is taken by something the daemon does not show.
  return Fail(ErrorAccessDenied);
}

// --- Renaming ---

bool SameDirectory(int a, int b) {
  struct stat first;
  struct stat second;
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && KeyOf(first) == KeyOf(second);
}

// A target taken under another case counts as taken, except by the source itself (a change
// of case only).
bool TargetFree(int fromDir, const Entry& source, int toDir, const std::string& toName) {
  Entry taken;
  switch (FindName(toDir, toName, taken)) {
    case Probe::Missing: return true;
    case Probe::Failed: return false;
    case Probe::Visible:
      if (taken.Name == source.Name && taken.Name != toName && SameDirectory(fromDir, toDir)) {
        return true;
      }
      return Fail(ErrorAlreadyExists);
    default: return Fail(ErrorAlreadyExists);
  }
}

// FlagUnsupported: the file system does not know RENAME_NOREPLACE (the error is set).
enum class Moved { Yes, OtherDevice, FlagUnsupported, Failed };

Moved MoveFailed() {
  if (errno == EXDEV) return Moved::OtherDevice;
  if (errno == EINVAL || errno == ENOSYS) {
    FailWithErrno();
    return Moved::FlagUnsupported;
  }
  if (errno == EEXIST || errno == ENOTEMPTY) {
    Fail(ErrorAlreadyExists);
  } else {
    FailWithErrno();
  }
  return Moved::Failed;
}

Moved RenameNoReplace(int fromDir, const std::string& fromName, int toDir,
                      const std::string& toName) {
  if (renameat2(fromDir, fromName.c_str(), toDir, toName.c_str(), RENAME_NOREPLACE) == 0) {
    return Moved::Yes;
  }
  return MoveFailed();
}

// For a file system that does not know RENAME_NOREPLACE: a new link never replaces either.
Moved LinkThenUnlink(int fromDir, const std::string& fromName, int toDir,
                     const std::string& toName) {
  if (linkat(fromDir, fromName.c_str(), toDir, toName.c_str(), 0) != 0) {
    Moved moved = MoveFailed();
    return moved == Moved::FlagUnsupported ? Moved::Failed : moved;
  }
  if (unlinkat(fromDir, fromName.c_str(), 0) == 0) return Moved::Yes;
  FailWithErrno();
  unlinkat(toDir, toName.c_str(), 0);
  return Moved::Failed;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written == 0 ? Fail(ErrorDiskFull) : FailWithErrno();
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool CopyContent(File& in, int out) {
  std::vector<char> buffer(1 << 17);
  for (;;) {
    long count = in.Read(buffer.data(), buffer.size());
    if (count <= 0) return count == 0;
    if (!WriteAll(out, buffer.data(), static_cast<size_t>(count))) return false;
  }
}

// The copy is on disk, with the source's mode and times, before the source goes.
bool WriteCopy(File& in, OwnedFd& out, const struct stat& st) {
  if (!CopyContent(in, out.Get())) return false;
  // A file system without modes or times still takes the data.
  [[maybe_unused]] bool modeKept = fchmod(out.Get(), st.st_mode & 07777) == 0;
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  [[maybe_unused]] bool timesKept = futimens(out.Get(), times) == 0;
  if (fsync(out.Get()) != 0) return FailWithErrno();
  return close(out.Release()) == 0 || FailWithErrno();
}

// Moves a file to another file system. The source is held open without sharing meanwhile, so
// no one in this process changes, opens or deletes it halfway.
bool CopyAcross(const std::string& from, int fromDir, const Entry& source, int toDir,
                const std::string& toName) {
  File in;
  if (!in.Open(from, AccessRead, ShareNone, Disposition::OpenExisting)) return false;
  struct stat st;
  if (fstat(in.Descriptor(), &st) != 0) return FailWithErrno();
  if (KeyOf(st) != KeyOf(source.Status)) return Fail(ErrorSharingViolation);
  OwnedFd out(openat(toDir, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     st.st_mode & 07777));
  if (!out.Valid()) return errno == EEXIST ? Fail(ErrorAlreadyExists) : FailWithErrno();
  bool moved = WriteCopy(in, out, st) &&
               (unlinkat(fromDir, source.Name.c_str(), 0) == 0 || FailWithErrno());
  if (!moved) unlinkat(toDir, toName.c_str(), 0);
  return moved;
}

bool MoveFileEntry(const std::string& from, int fromDir, Entry source, int toDir,
                   const std::string& toName) {
  Moved moved;
  {
    ShareTable& table = ShareTable::Instance();
    std::unique_lock<std::mutex> lock = table.Lock();
    if (!ProbeAgain(fromDir, source)) return false;
    if (table.IsOpenLocked(KeyOf(source.Status))) return Fail(ErrorSharingViolation);
    moved = RenameNoReplace(fromDir, source.Name, toDir, toName);
    if (moved == Moved::FlagUnsupported) moved = LinkThenUnlink(fromDir, source.Name, toDir, toName);
  }
  if (moved == Moved::OtherDevice) return CopyAcross(from, fromDir, source, toDir, toName);
  return moved == Moved::Yes;
}

// The entry a replacing rename takes the place of: none (`exists` false) or a file.
bool FindReplaced(int dir, const std::string& name, Entry& entry, bool& exists) {
  exists = false;
  switch (FindName(dir, name, entry)) {
    case Probe::Missing: return true;
    case Probe::Failed: return false;
    case Probe::Visible:
      if (S_ISDIR(entry.Status.st_mode)) return Fail(ErrorAccessDenied);
      exists = true;
      return true;
    // Something the daemon does not show is not replaced unseen.
    default: return Fail(ErrorAccessDenied);
  }
}

// Under the share table's lock: neither file may be open, and the target must still be the
// writable file found before.
bool MayReplace(const ShareTable& table, int fromDir, Entry& source, int toDir, Entry* target) {
  if (!ProbeAgain(fromDir, source)) return false;
  if (table.IsOpenLocked(KeyOf(source.Status))) return Fail(ErrorSharingViolation);
  if (target == nullptr) return true;
  if (!ProbeAgain(toDir, *target)) return false;
  if (S_ISDIR(target->Status.st_mode) || IsReadOnly(target->Status)) return Fail(ErrorAccessDenied);
  return !table.IsOpenLocked(KeyOf(target->Status)) || Fail(ErrorSharingViolation);
}

// A name that was free is taken without replacing, so that a file created meanwhile in this
// process is never swept away while open.
bool RenameToFreeName(int fromDir, const std::string& fromName, int toDir,
                      const std::string& toName) {
  Moved moved = RenameNoReplace(fromDir, fromName, toDir, toName);
  if (moved == Moved::FlagUnsupported) moved = LinkThenUnlink(fromDir, fromName, toDir, toName);
  if (moved == Moved::OtherDevice) return Fail(ErrorNotSameDevice);
  return moved == Moved::Yes;
}

}  // namespace

// --- Entries and listings ---

bool GetEntry(const std::string& path, DirEntry& entry, LookFirst first) {
  DrivePath parsed;
  OwnedFd dir;
  std::string name;
  if (!OpenParent(path, true, ErrorFileNotFound, parsed, dir, name)) return false;
  Entry found;
  if (!FindVisible(dir.Get(), name, found, first)) return false;
  NoteFoundDirectory(parsed, found);
  entry = MakeDirEntry(found.Name, found.Status);
  return true;
}

bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries) {
  entries.clear();
  DrivePath parsed;
  if (!ParseDrivePath(path, parsed)) return false;
  OwnedFd parent;
  OwnedFd listed;
  if (!OpenListedDirectory(parsed, parent, listed)) return false;
  std::vector<DirEntry> found;
  if (parent.Valid() &&
      !(AddDotEntry(".", listed.Get(), found) && AddDotEntry("..", parent.Get(), found))) {
    return false;
  }
  size_t dots = found.size();
  DirectoryStream stream(listed);
  if (stream.Get() == nullptr) return FailWithErrno();
  if (!ReadVisibleEntries(stream.Get(), found)) return false;
  std::sort(found.begin() + static_cast<long>(dots), found.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.Name < b.Name; });
  entries = std::move(found);
  return true;
}

bool CanListDirectory(const std::string& path) {
  DrivePath parsed;
  if (!ParseDrivePath(path, parsed)) return false;
  OwnedFd parent;
  OwnedFd listed;
  if (!OpenListedDirectory(parsed, parent, listed)) return false;
  // The check comes before a name in the directory is looked up or created (an upload's new
  // file): kept where OpenDirectoryPrefix looks for the directory of that name, it is not
  // opened a second time. It reached what the walk of OpenDirectoryPrefix reaches, by the same
  // lookups; a read descriptor serves every call made on a lent one, and none reads from it.
  if (reused != nullptr && !parsed.Names.empty()) {
    std::string key = PrefixKey(parsed, parsed.Names.size());
    if (ReusedDirectory(key) < 0) KeepForReuse(std::move(key), listed);
  }
  return true;
}

// --- Reuse of opened directories ---

DirectoryReuse::DirectoryReuse() : outer_(reused == nullptr) {
  if (outer_) reused = &threadsDirectories;
}

DirectoryReuse::~DirectoryReuse() {
  if (!outer_) return;
  reused->Clear();
  reused = nullptr;
}

// --- File ---

File::~File() { Close(); }

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      device_(other.device_),
      inode_(other.inode_),
      access_(other.access_),
      share_(other.share_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
    access_ = other.access_;
    share_ = other.share_;
  }
  return *this;
}

bool File::Open(const std::string& path, unsigned access, unsigned share,
                Disposition disposition, unsigned createMode) {
  Close();
  OwnedFd dir;
  std::string name;
  if (!OpenParent(path, true, ErrorAccessDenied, dir, name)) return false;
  OpenedFile opened;
  if (!OpenInDirectory(dir.Get(), name, {access, share, disposition, createMode}, opened)) {
    return false;
  }
  fd_ = opened.Fd.Release();
  device_ = opened.Key.Device;
  inode_ = opened.Key.Inode;
  access_ = opened.Access;
  share_ = opened.Share;
  return true;
}

namespace {
std::atomic<long> failedIo{0};
std::atomic<uint64_t> failedDevice{0};
std::atomic<uint64_t> failedInode{0};
}  // namespace

void FailFileIoForTests(const std::string& path, long error) {
  failedIo = 0;
  OwnedFd dir;
  std::string name;
  struct stat st;
  if (error == 0 || !OpenParent(path, true, ErrorAccessDenied, dir, name) ||
      fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return;
  }
  failedDevice = st.st_dev;
  failedInode = st.st_ino;
  failedIo = error;
}

// The error the seam holds for this file, or 0.
long File::InjectedFailure() const {
  long error = failedIo.load();
  return error != 0 && device_ == failedDevice.load() && inode_ == failedInode.load() ? error : 0;
}

long File::Read(void* buffer, unsigned long length) {
  if (long error = InjectedFailure(); error != 0) {
    Fail(error);
    return -1;
  }
  for (;;) {
    ssize_t count = read(fd_, buffer, length);
    if (count >= 0) return static_cast<long>(count);
    if (errno != EINTR) {
      FailWithErrno();
      return -1;
    }
  }
}

long File::SendTo(int socket, uint64_t offset, uint64_t count) {
  if (long error = InjectedFailure(); error != 0) {
    Fail(error);
    return -1;
  }
  return SendFile(socket, fd_, offset, count);
}

long File::Write(const void* buffer, unsigned long length) {
  if (long error = InjectedFailure(); error != 0) {
    Fail(error);
    return -1;
  }
  for (;;) {
    ssize_t count = write(fd_, buffer, length);
    // Nothing taken with bytes to write is a full device: every caller's loop ends on it.
    if (count == 0 && length > 0) {
      Fail(ErrorDiskFull);
      return -1;
    }
    if (count >= 0) return static_cast<long>(count);
    if (errno != EINTR) {
      FailWithErrno();
      return -1;
    }
  }
}

bool File::SeekTo(uint64_t offset) {
  return lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0 || FailWithErrno();
}

bool File::SeekToEnd() { return lseek(fd_, 0, SEEK_END) >= 0 || FailWithErrno(); }

bool File::Size(uint64_t& size) const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return FailWithErrno();
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool File::Sync() { return fsync(fd_) == 0 || FailWithErrno(); }

bool File::Close() {
  if (fd_ < 0) return true;
  // Linux releases the descriptor even when close reports EINTR.
  bool closed = close(std::exchange(fd_, -1)) == 0 || errno == EINTR;
  if (!closed) FailWithErrno();
  ShareTable::Instance().Remove({device_, inode_}, access_, share_);
  return closed;
}

// --- Changing the tree ---

bool DeleteFile(const std::string& path) {
  OwnedFd dir;
  std::string name;
  if (!OpenParent(path, true, ErrorAccessDenied, dir, name)) return false;
  Entry entry;
  if (!FindVisible(dir.Get(), name, entry)) return false;
  ShareTable& table = ShareTable::Instance();
  std::unique_lock<std::mutex> lock = table.Lock();
  if (!ProbeAgain(dir.Get(), entry)) return false;
  if (S_ISDIR(entry.Status.st_mode) || IsReadOnly(entry.Status)) return Fail(ErrorAccessDenied);
  if (table.IsOpenLocked(KeyOf(entry.Status))) return Fail(ErrorSharingViolation);
  return unlinkat(dir.Get(), entry.Name.c_str(), 0) == 0 || FailWithErrno();
}

bool MoveFile(const std::string& from, const std::string& to) {
  ForgetReusedDirectories forget;
  OwnedFd fromDir;
  OwnedFd toDir;
  std::string fromName;
  std::string toName;
  Entry source;
  if (!OpenParent(from, false, ErrorAccessDenied, fromDir, fromName) ||
      !FindVisible(fromDir.Get(), fromName, source) ||
      !OpenParent(to, false, ErrorAccessDenied, toDir, toName) ||
      !TargetFree(fromDir.Get(), source, toDir.Get(), toName)) {
    return false;
  }
  if (!S_ISDIR(source.Status.st_mode)) {
    return MoveFileEntry(from, fromDir.Get(), source, toDir.Get(), toName);
  }
  switch (RenameNoReplace(fromDir.Get(), source.Name, toDir.Get(), toName)) {
    case Moved::Yes: return true;
    // A directory tree is not copied between file systems.
    case Moved::OtherDevice: return Fail(ErrorNotSameDevice);
    default: return false;
  }
}

bool ReplaceFile(const std::string& source, const std::string& target) {
  OwnedFd fromDir;
  OwnedFd toDir;
  std::string fromName;
  std::string toName;
  Entry from;
  Entry to;
  bool replaces = false;
  if (!OpenParent(source, true, ErrorAccessDenied, fromDir, fromName) ||
      !FindVisible(fromDir.Get(), fromName, from) ||
      !OpenParent(target, true, ErrorAccessDenied, toDir, toName) ||
      !FindReplaced(toDir.Get(), toName, to, replaces)) {
    return false;
  }
  if (S_ISDIR(from.Status.st_mode)) return Fail(ErrorAccessDenied);
  ShareTable& table = ShareTable::Instance();
  std::unique_lock<std::mutex> lock = table.Lock();
  if (!MayReplace(table, fromDir.Get(), from, toDir.Get(), replaces ? &to : nullptr)) return false;
  if (!replaces) return RenameToFreeName(fromDir.Get(), from.Name, toDir.Get(), toName);
  if (renameat(fromDir.Get(), from.Name.c_str(), toDir.Get(), to.Name.c_str()) == 0) return true;
  return FailWithErrno();
}

bool CreateDirectory(const std::string& path, unsigned mode) {
  OwnedFd dir;
  std::string name;
  if (!OpenParent(path, false, ErrorAlreadyExists, dir, name)) return false;
  Entry existing;
  Probe probe = FindName(dir.Get(), name, existing);
  if (probe == Probe::Failed) return false;
  if (probe != Probe::Missing) return Fail(ErrorAlreadyExists);
  if (mkdirat(dir.Get(), name.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  return errno == EEXIST ? Fail(ErrorAlreadyExists) : FailWithErrno();
}

bool RemoveDirectory(const std::string& path) {
  ForgetReusedDirectories forget;
  OwnedFd dir;
  std::string name;
  if (!OpenParent(path, false, ErrorAccessDenied, dir, name)) return false;
  Entry entry;
  if (!FindVisible(dir.Get(), name, entry)) return false;
  if (!S_ISDIR(entry.Status.st_mode)) return Fail(ErrorPathNotFound);
  // A link to a directory goes as a link; what it points to stays.
  if (unlinkat(dir.Get(), entry.Name.c_str(), entry.IsLink ? 0 : AT_REMOVEDIR) == 0) return true;
  return (errno == ENOTEMPTY || errno == EEXIST) ? Fail(ErrorDirNotEmpty) : FailWithErrno();
}

}  // namespace platform
