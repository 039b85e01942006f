#include "model/helpers.h"

#include <vector>

#include "platform/console_key.h"
#include "platform/file_system.h"

namespace model {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLowered(std::string text) {
  for (char& c : text) c = AsciiLower(c);
  return text;
}

bool IsDriveRoot(const std::string& twoCharacters) {
  std::string wanted{AsciiUpper(twoCharacters[0]), AsciiUpper(twoCharacters[1])};
  for (const std::string& root : platform::LogicalDriveStrings()) {
    if (root.compare(0, 2, wanted) == 0) return true;
  }
  return false;
}

}  // namespace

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

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  std::string copy = path;
  if (copy.back() == '/') copy.pop_back();
  // Two characters are a drive name and never reach the file system.
  if (copy.size() == 2) return IsDriveRoot(copy);
  platform::DirEntry entry;
  // The entry's own type decides: a busy or unreadable file is still no directory.
  return platform::GetEntry(copy, entry) && entry.IsDirectory;
}

bool FileExists(const std::string& path) {
  std::string copy = path;
  if (!copy.empty() && copy.back() == '/') copy.pop_back();
  copy = AsciiLowered(copy);
  std::string::size_type slash = copy.rfind('/');
  if (slash == std::string::npos) return false;
  std::string name = copy.substr(slash + 1);
  std::vector<platform::DirEntry> entries;
  if (!platform::ListDirectory(copy.substr(0, slash + 1), entries)) return false;
  for (const platform::DirEntry& entry : entries) {
    if (!entry.IsDirectory && AsciiLowered(entry.Name) == name) return true;
  }
  return false;
}

bool DirectoryReadable(const std::string& path) {
  std::vector<platform::DirEntry> entries;
  // Enumerable is what counts: an empty drive root lists nothing but is readable.
  return platform::ListDirectory(path, entries);
}

int WaitConsoleKey() {
  platform::ConsoleKeyWait wait;
  return wait.Wait(-1);
}

}  // namespace model
