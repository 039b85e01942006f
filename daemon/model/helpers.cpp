#include "model/helpers.h"

#include "platform/file_system.h"

namespace model {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDriveRoot(const std::string& twoCharacters) {
  std::string wanted{AsciiUpper(twoCharacters[0]), AsciiUpper(twoCharacters[1])};
  for (const std::string& root : platform::LogicalDriveStrings()) {
    if (root.compare(0, 2, wanted) == 0) return true;
  }
  return false;
}

}  // namespace

std::string LoweredKey(const std::string& text) {
  std::string key = text;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

bool HasControlByte(const std::string& text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return false;
}

unsigned SplitToken(const std::string& text, unsigned start, std::string& token, char delimiter,
                    bool keepEmpty) {
  token.clear();
  unsigned i = start;
  for (; i < text.size(); ++i) {
    if (text[i] != delimiter) {
      token += text[i];
    } else if (!token.empty() || keepEmpty) {
      break;
    }
  }
  return i + 1;
}

PathKind KindOfPath(const std::string& path, platform::LookFirst first) {
  if (path.empty()) return PathKind::Missing;
  std::string copy = path;
  if (copy.back() == '/') copy.pop_back();
  // Two characters are a drive name and never reach the file system.
  if (copy.size() == 2) return IsDriveRoot(copy) ? PathKind::Directory : PathKind::Missing;
  platform::DirEntry entry;
  // The entry's own type decides: a busy or unreadable file is still no directory.
  if (!platform::GetEntry(copy, entry, first)) return PathKind::Missing;
  if (entry.IsDirectory) return PathKind::Directory;
  // A file needs a name after a '/', and only '/' separates it: the file layer would also
  // split at a backslash.
  std::string::size_type slash = copy.rfind('/');
  if (slash == std::string::npos || copy.find('\\', slash) != std::string::npos) {
    return PathKind::Missing;
  }
  return PathKind::File;
}

bool DirectoryExists(const std::string& path) { return KindOfPath(path) == PathKind::Directory; }

// One lookup of the name (case-insensitive, as every open finds it), not a listing of its
// directory: the path resolver asks this for every path it resolves.
bool FileExists(const std::string& path) { return KindOfPath(path) == PathKind::File; }

// Enumerable is what counts: an empty drive root lists nothing but is readable.
bool DirectoryReadable(const std::string& path) { return platform::CanListDirectory(path); }

}  // namespace model
