#include "platform/drive_map.h"

#include <sys/stat.h>

#include <array>
#include <mutex>

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace platform {

namespace {

constexpr int kLetters = 26;
constexpr char kEnvironmentName[] = "VORTAN_DRIVES";
// A string rather than a literal: GCC 12 at -O3 takes assigning the literal "/" to a string
// for an overlapping copy and warns (-Wrestrict), though no copy overlaps.
const std::string kHostRoot = "/";

// Index 0 is 'A'; an empty directory marks an unmapped letter.
using DriveTable = std::array<std::string, kLetters>;

std::mutex driveMutex;
bool driveTableLoaded = false;
DriveTable driveTable;

int LetterIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string WithoutFinalSlashes(std::string directory) {
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  return directory;
}

// One "D=/srv/data" item; anything else is ignored, and C: stays the host root.
void ApplyItem(const std::string& item, DriveTable& table) {
  if (item.size() < 3 || item[1] != '=' || item[2] != '/') return;
  int index = LetterIndex(item[0]);
  if (index < 0 || index == 'C' - 'A') return;
  table[index] = WithoutFinalSlashes(item.substr(2));
}

DriveTable LoadTable() {
  DriveTable table;
  table['C' - 'A'] = kHostRoot;
  std::string text = EnvironmentValue(kEnvironmentName).value_or("");
  std::string::size_type start = 0;
  while (start <= text.size()) {
    std::string::size_type end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    ApplyItem(text.substr(start, end - start), table);
    start = end + 1;
  }
  return table;
}

// The table, read from the environment at first use; the caller holds driveMutex.
const DriveTable& LoadedTable() {
  if (!driveTableLoaded) {
    driveTable = LoadTable();
    driveTableLoaded = true;
  }
  return driveTable;
}

DriveTable Snapshot() {
  std::lock_guard<std::mutex> lock(driveMutex);
  return LoadedTable();
}

// Applies one path component to the names collected so far.
void ApplyName(const std::string& name, std::vector<std::string>& names) {
  if (name.empty() || name == ".") return;
  if (name == "..") {
    if (!names.empty()) names.pop_back();
    return;
  }
  names.push_back(name);
}

}  // namespace

void ReloadDriveMap() {
  DriveTable table = LoadTable();
  std::lock_guard<std::mutex> lock(driveMutex);
  driveTable = std::move(table);
  driveTableLoaded = true;
}

bool DriveDirectory(char letter, std::string& directory) {
  int index = LetterIndex(letter);
  if (index < 0) return false;
  std::lock_guard<std::mutex> lock(driveMutex);
  const std::string& mapped = LoadedTable()[index];
  if (mapped.empty()) return false;
  directory = mapped;
  return true;
}

bool ParseDrivePath(const std::string& path, DrivePath& parsed) {
  parsed = DrivePath{};
  if (path.find('\0') != std::string::npos) return Fail(ErrorInvalidName);
  std::string::size_type position = 0;
  if (path.size() >= 2 && path[1] == ':' && LetterIndex(path[0]) >= 0) {
    if (!DriveDirectory(path[0], parsed.Root)) return Fail(ErrorPathNotFound);
    position = 2;
  } else if (!path.empty() && IsSeparator(path[0])) {
    parsed.Root = kHostRoot;
  } else {
    // The daemon has no current directory to resolve a relative path against.
    return Fail(ErrorPathNotFound);
  }
  std::string name;
  for (; position < path.size(); ++position) {
    if (IsSeparator(path[position])) {
      ApplyName(name, parsed.Names);
      name.clear();
    } else {
      name += path[position];
    }
  }
  ApplyName(name, parsed.Names);
  parsed.TrailingSeparator = IsSeparator(path.back());
  return true;
}

std::vector<std::string> LogicalDriveStrings() {
  DriveTable table = Snapshot();
  std::vector<std::string> roots;
  for (int i = 0; i < kLetters; ++i) {
    struct stat st;
    if (table[i].empty() || stat(table[i].c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    roots.push_back(std::string(1, static_cast<char>('A' + i)) + ":\\");
  }
  return roots;
}

bool ToHostPath(const std::string& path, std::string& hostPath) {
  DrivePath parsed;
  if (!ParseDrivePath(path, parsed)) return false;
  hostPath = parsed.Root;
  for (const std::string& name : parsed.Names) {
    if (hostPath.back() != '/') hostPath += '/';
    hostPath += name;
  }
  return true;
}

std::string FromHostPath(const std::string& hostPath) {
  std::string result = "C:";
  if (hostPath.empty() || hostPath[0] != '/') result += '\\';
  for (char c : hostPath) result += (c == '/') ? '\\' : c;
  return result;
}

}  // namespace platform
