#pragma once
// The daemon's file system: drive-form paths over the Linux tree.
//
// Paths: '/' and '\' both separate. "X:" followed by the rest names drive X; drive C: is the
// Linux root, further drives come from VORTAN_DRIVES ("D=/srv/data;E=/mnt/usb"). A path that
// begins with a separator is taken from C:. A relative path does not exist. ".." pops one
// component but never above the drive root; "." and empty components are skipped.
//
// Names are looked up ASCII-case-insensitively (an exact match first, else the first
// case-insensitive match in byte order); a new name is created as spelled.
//
// Visible entries are directories and regular files. A symbolic link is followed only when it
// is owned by root or by the daemon's own user; any other link, and FIFOs, sockets and
// devices, are absent, so that a local user cannot plant a way out of an FTP user's tree.
//
// Opens follow share modes kept in a table of this process's open files: readers may share
// with readers, a writer is alone, an open that shares nothing fails while any other open
// exists, and delete and rename fail while the file is open. A file without any write
// permission bit is read-only. Failures set platform::LastError() (see errors.h).

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct DirEntry {
  std::string Name;        // as stored on disk
  bool IsDirectory = false;
  bool IsHidden = false;   // the name begins with '.', other than "." and ".."
  bool IsReadOnly = false; // no write permission bit
  uint64_t Size = 0;       // bytes; 0 for a directory
  int64_t ModifiedTime = 0;  // seconds since 1970-01-01 UTC
};

// Rereads VORTAN_DRIVES (it is read once at first use otherwise).
void ReloadDriveMap();

// The drive roots that exist, as "C:\"-form strings in letter order.
std::vector<std::string> LogicalDriveStrings();

// The host path that a drive-form path names after the lexical rules above, without looking
// at the file system (no case folding, no link checks); false for a relative path or an
// unmapped drive. Used for messages and by code that must pass a path to a library.
bool ToHostPath(const std::string& path, std::string& hostPath);
// The drive-form path ("C:\opt\vortan") of an absolute host path.
std::string FromHostPath(const std::string& hostPath);

// Where a lookup of the last name starts. A directory that keeps its names in memory (see
// NameIndex) knows a new name is missing at once, where a lookup in the directory itself would
// wait behind every file that others create in it meanwhile; an existing name costs one look
// more there. Either way finds the same entry.
enum class LookFirst { InDirectory, InNameList };

// One entry, addressed exactly (no wildcards). A path whose last character is a separator,
// and a drive root itself, name no entry (false, ErrorFileNotFound).
bool GetEntry(const std::string& path, DirEntry& entry,
              LookFirst first = LookFirst::InDirectory);

// Every visible entry of a directory, sorted by name (byte order), "." and ".." first except
// at a drive root. False when the path is not a directory or cannot be read.
bool ListDirectory(const std::string& path, std::vector<DirEntry>& entries);
// True when ListDirectory could enumerate the directory, without reading its entries.
bool CanListDirectory(const std::string& path);

// While one lives on a thread, each directory on the way to the names that the thread's calls
// here look up, open or create is opened once and reused by the calls after, instead of a walk
// from the drive's directory per call; a call that moves or removes a directory starts afresh.
// A command that checks a path and then opens it walks it once so. Nested ones are one.
class DirectoryReuse {
 public:
  DirectoryReuse();
  ~DirectoryReuse();
  DirectoryReuse(const DirectoryReuse&) = delete;
  DirectoryReuse& operator=(const DirectoryReuse&) = delete;

 private:
  bool outer_;
};

enum FileAccess : unsigned { AccessNone = 0, AccessRead = 1, AccessWrite = 2 };
enum FileShare : unsigned { ShareNone = 0, ShareRead = 1, ShareWrite = 2 };
enum class Disposition {
  CreateNew,         // fails with ErrorFileExists when the file exists
  CreateAlways,      // creates, or truncates an existing file
  OpenExisting,      // fails with ErrorFileNotFound when missing
  OpenAlways,        // opens, or creates when missing; keeps the content
  TruncateExisting,  // opens an existing file and truncates it
  // Creates the name exactly as spelled, without looking for it in another case, for a caller
  // that has just looked: a scan of a large directory costs more than the rest of a small
  // upload. Fails with ErrorFileExists when the name exists as spelled.
  CreateAsSpelled,
};

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // `createMode` is the permission bits of a file that the open creates.
  bool Open(const std::string& path, unsigned access, unsigned share, Disposition disposition,
            unsigned createMode = 0644);
  bool IsOpen() const { return fd_ >= 0; }
  // Bytes read (0 at the end of the file), or -1 on failure.
  long Read(void* buffer, unsigned long length);
  // Bytes written, or -1 on failure.
  long Write(const void* buffer, unsigned long length);
  bool SeekTo(uint64_t offset);
  bool SeekToEnd();
  bool Size(uint64_t& size) const;
  bool Sync();
  // False when the close reported an error (the file is closed all the same).
  bool Close();
  // Up to `count` bytes from `offset` straight to a socket (the file position is left alone):
  // the count moved, 0 at the end of the file, or -1 with the last error (ErrorWouldBlock when
  // the socket buffer is full).
  long SendTo(int socket, uint64_t offset, uint64_t count);
  // The descriptor, for platform code.
  int Descriptor() const { return fd_; }

 private:
  long InjectedFailure() const;

  int fd_ = -1;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
  unsigned access_ = 0;
  unsigned share_ = 0;
};

// Test seam: while armed, every File::Read, File::Write and File::SendTo of the existing file
// `path` fails with `error` and moves nothing; `error` 0 disarms. A full disk or a failing
// device cannot be had on demand otherwise.
void FailFileIoForTests(const std::string& path, long error);

// Deletes a file; fails while it is open or read-only, and for a directory.
bool DeleteFile(const std::string& path);
// Renames a file or directory; never replaces an existing target (ErrorAlreadyExists).
// A file moves across file systems by copy and unlink, a directory does not.
bool MoveFile(const std::string& from, const std::string& to);
// Renames a file over another, replacing it: the one rename that may replace, so that a file
// can be saved whole or not at all. A missing target is created as spelled, an existing one is
// found in any case. Fails while either file is open, for a directory or a read-only target,
// and between file systems (ErrorNotSameDevice). A target that is a link is replaced itself.
bool ReplaceFile(const std::string& source, const std::string& target);
bool CreateDirectory(const std::string& path, unsigned mode = 0755);
// Removes an empty directory.
bool RemoveDirectory(const std::string& path);

}  // namespace platform
