/*
 * Checks, parses and writes entries of the form flag|name|location|destination, for links and
 * virtual paths alike. Both kinds go through ReadEntry, so they accept the same texts, and the two
 * templates only move the fields into or out of the node type. Reading rewrites the caller's text
 * with '/' as separator.
 */
#include "model/link_entries.h"

#include <algorithm>
#include <string_view>

#include "model/helpers.h"

namespace model {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsDriveForm(const std::string& path) {
  return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':';
}

// A location or destination: drive form, every component (empty ones too) a valid name.
bool IsValidEntryPath(const std::string& path) {
  if (!IsDriveForm(path)) return false;
  std::string component;
  unsigned pos = 0;
  do {
    // "C:/a" is checked as "C:" and "a". The drive part passes because IsValidFileName allows a
    // colon after a single leading letter.
    pos = SplitToken(path, pos, component, '/', true);
    if (!IsValidFileName(component)) return false;
  } while (pos <= path.size());
  return true;
}

struct EntryFields {
  bool Active = false;
  std::string Name;
  std::string Location;
  std::string Destination;
};

// On failure the fields may be partly filled, so callers must use them only after true. The entry
// may have had its backslashes replaced even when it is refused.
bool ReadEntry(std::string& entry, EntryFields& fields) {
  if (entry.size() < 9) return false;
  // Done before any field is checked, because paths are split at '/' only and IsValidFileName
  // refuses a backslash.
  std::replace(entry.begin(), entry.end(), '\\', '/');
  if (HasControlByte(entry)) return false;
  std::string flag;
  // Empty tokens are kept so that the fields stay in place: in "1||C:/a|C:/b" the name is read as
  // empty and refused, instead of the location being taken for it.
  unsigned pos = SplitToken(entry, 0, flag, '|', true);
  if (flag != "0" && flag != "1") return false;
  pos = SplitToken(entry, pos, fields.Name, '|', true);
  // Emptiness is tested here because IsValidFileName accepts an empty text.
  if (fields.Name.empty() || !IsValidFileName(fields.Name)) return false;
  pos = SplitToken(entry, pos, fields.Location, '|', true);
  // A missing field reads as empty and fails the drive-form test.
  if (!IsValidEntryPath(fields.Location)) return false;
  SplitToken(entry, pos, fields.Destination, '|', true);
  if (!IsValidEntryPath(fields.Destination)) return false;
  fields.Active = flag == "1";
  return true;
}

template <typename Node>
bool ParseEntry(std::string& entry, std::string& location, Node& node) {
  // Parsed into a local first, so location and node stay untouched when the entry is invalid.
  EntryFields fields;
  if (!ReadEntry(entry, fields)) return false;
  location = std::move(fields.Location);
  node.Name = std::move(fields.Name);
  node.Destination = std::move(fields.Destination);
  node.Active = fields.Active;
  return true;
}

// Writes the fields in the order ReadEntry takes them, for example "1|Music|C:/Pub|D:/Songs".
template <typename Node>
std::string EntryText(const std::string& location, const Node& node) {
  return std::string(node.Active ? "1|" : "0|") + node.Name + "|" + location + "|" +
         node.Destination;
}

}  // namespace

bool IsValidLinkEntry(std::string& entry) {
  EntryFields fields;
  return ReadEntry(entry, fields);
}

bool IsValidVirtPathEntry(std::string& entry) {
  EntryFields fields;
  return ReadEntry(entry, fields);
}

bool ParseLinkEntry(std::string& entry, std::string& location, LinkNode& node) {
  return ParseEntry(entry, location, node);
}

bool ParseVirtPathEntry(std::string& entry, std::string& location, VirtPathNode& node) {
  return ParseEntry(entry, location, node);
}

std::string LinkEntryText(const std::string& location, const LinkNode& node) {
  return EntryText(location, node);
}

std::string VirtPathEntryText(const std::string& location, const VirtPathNode& node) {
  return EntryText(location, node);
}

// An empty name passes, and callers that need a name must test for that themselves. Bytes from
// 0x80 up pass as well, since the cast keeps them from looking negative.
bool IsValidFileName(const std::string& name) {
  for (std::string::size_type i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (std::string_view("<>\\/|*?\"").find(c) != std::string_view::npos) return false;
    // A drive such as "c:" is a name too.
    if (c == ':' && !(i == 1 && IsAsciiLetter(name[0]))) return false;
  }
  return true;
}

bool IsExistingDirectoryPath(const std::string& path) {
  // A trailing '/' is refused even for a drive root: "C:/" fails here, while "C:" goes on to
  // DirectoryExists, which looks it up among the drives.
  if (path.empty() || path.back() == '/') return false;
  if (!IsDriveForm(path) || HasControlByte(path)) return false;
  return DirectoryExists(path);
}

}  // namespace model
