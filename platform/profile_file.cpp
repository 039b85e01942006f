/*
 * Turns ini text into sections and entries and back, and replaces the file on disk as a whole.
 * Load reads all the text and parses it into a fresh document; Save renders the document into a
 * temporary file that then takes the old one's place. Sections and entries stand in vectors, which
 * keep their order, while hash maps from lowered names to positions serve the lookups. Nothing is
 * removed from those vectors or reordered, so the stored positions stay right. Parsing and Set add
 * through the same two helpers, SectionNamed and AddEntry.
 */
#include "platform/profile_file.h"

#include <cstdint>
#include <random>

#include "platform/errors.h"
#include "platform/file_system.h"

namespace platform {

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Names that another file already holds are tried again with a new suffix this often.
constexpr int kTemporaryNameTries = 16;

// Folds A-Z only, whatever the locale, and leaves the bytes of UTF-8 letters alone. The result is
// the key of both indexes, so each lookup must fold its name the same way.
std::string Lowered(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

std::string_view Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HoldsLineBreakOrNul(std::string_view text) {
  // The length is given because a view made from the bare literal would end before the NUL.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A name reads back as written only without blanks at its ends.
bool IsWritableName(std::string_view name) {
  return !name.empty() && !IsBlank(name.front()) && !IsBlank(name.back()) &&
         !HoldsLineBreakOrNul(name);
}

// Quotes at either edge need a further pair because Unquoted takes one off: "a" is written as
// ""a"" and reads back as "a". Quotes or blanks inside a value need nothing.
bool NeedsQuotes(std::string_view value) {
  if (value.empty()) return false;
  auto isEdge = [](char c) { return IsBlank(c) || c == '"'; };
  return isEdge(value.front()) || isEdge(value.back());
}

std::string_view Unquoted(std::string_view value) {
  // A lone quote is both front and back; without the size test it would read as an empty value.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The next line of `text` from `position`, without its LF or CR LF.
std::string_view NextLine(std::string_view text, size_t& position) {
  size_t end = text.find('\n', position);
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(position, end - position);
  // After a last line without LF this is one past the size, which ends the loop in Parse.
  position = end + 1;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool ReadWhole(File& file, std::string& text) {
  char buffer[1 << 16];
  for (;;) {
    long count = file.Read(buffer, sizeof buffer);
    if (count < 0) return false;
    if (count == 0) return true;
    text.append(buffer, static_cast<size_t>(count));
  }
}

bool WriteWhole(File& file, std::string_view text) {
  while (!text.empty()) {
    long count = file.Write(text.data(), text.size());
    if (count < 0) return false;
    // A short write goes on from the first byte not yet written.
    text.remove_prefix(static_cast<size_t>(count));
  }
  return true;
}

constexpr char kSuffixDigits[] = "0123456789abcdef";
constexpr size_t kSuffixDigitCount = 12;
constexpr std::string_view kSuffixEnd = ".tmp";

std::string RandomSuffix() {
  // One generator per thread, seeded at its first use, so concurrent calls share no state.
  thread_local std::mt19937_64 generator{std::random_device{}()};
  uint64_t bits = generator();
  std::string suffix = ".";
  // Each digit takes the lowest four bits, so 12 digits use 48 of the 64; bits ending in hex 3a
  // give a suffix starting ".a3".
  for (size_t i = 0; i < kSuffixDigitCount; ++i, bits >>= 4) suffix += kSuffixDigits[bits & 15];
  suffix += kSuffixEnd;
  return suffix;
}

// `name` is `fileName` followed by a suffix that RandomSuffix could have made.
bool IsTemporaryOf(std::string_view name, std::string_view fileName) {
  // The exact length comes first, which keeps the substrings below in range: for "a.ini" it is 5 +
  // 1 + 12 + 4 = 22.
  if (name.size() != fileName.size() + 1 + kSuffixDigitCount + kSuffixEnd.size()) return false;
  if (Lowered(name.substr(0, fileName.size())) != Lowered(fileName)) return false;
  std::string_view suffix = name.substr(fileName.size());
  std::string_view digits = suffix.substr(1, kSuffixDigitCount);
  return suffix.front() == '.' && suffix.ends_with(kSuffixEnd) &&
         digits.find_first_not_of(kSuffixDigits) == std::string_view::npos;
}

// A new file beside `path`, which no one else holds: a name already taken is never reused.
bool CreateTemporary(const std::string& path, unsigned mode, File& file, std::string& name) {
  for (int i = 0; i < kTemporaryNameTries; ++i) {
    name = path + RandomSuffix();
    if (file.Open(name, AccessWrite, ShareNone, Disposition::CreateNew, mode)) return true;
    // Only a taken name is worth another try; any other error ends the search at once.
    if (LastError() != ErrorFileExists) return false;
  }
  return false;
}

// The content is on disk under the temporary name before it takes the place of the old file.
bool WriteAndReplace(File& file, const std::string& temporary, const std::string& path,
                     std::string_view text) {
  // The chain stops at the first step that fails, so ReplaceFile runs only once writing, syncing
  // and closing have succeeded.
  return WriteWhole(file, text) && file.Sync() && file.Close() && ReplaceFile(temporary, path);
}

}  // namespace

bool ProfileFile::Load(const std::string& path) {
  File file;
  if (!file.Open(path, AccessRead, ShareNone, Disposition::OpenExisting)) return false;
  std::string text;
  if (!ReadWhole(file, text)) return false;
  // Parse only adds, and the first of two equal keys wins, so parsing into this object would let
  // old values hide those in the file.
  ProfileFile loaded;
  loaded.Parse(text);
  *this = std::move(loaded);
  return true;
}

void ProfileFile::Parse(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Points into sections_, which may move when it grows. Only SectionNamed grows it here, and its
  // result replaces this pointer at once.
  Section* current = nullptr;
  size_t position = 0;
  while (position < text.size()) {
    std::string_view line = Trimmed(NextLine(text, position));
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      // A header without ']' is skipped like any bad line, so the keys after it still go to the
      // section before. Text after the ']' is ignored.
      if (close == std::string_view::npos) continue;
      std::string_view name = Trimmed(line.substr(1, close - 1));
      // Keys under a nameless header belong nowhere, as keys before the first header.
      current = name.empty() ? nullptr : &SectionNamed(name);
      continue;
    }
    // The first '=' divides the line: "a = b=c" gives key "a" and value "b=c".
    size_t equals = line.find('=');
    if (current == nullptr || equals == std::string_view::npos) continue;
    std::string_view key = Trimmed(line.substr(0, equals));
    // Trimming comes before unquoting, so blanks inside the quotes survive. A repeated key leaves
    // the earlier value, as AddEntry then changes nothing.
    if (!key.empty()) AddEntry(*current, key, Unquoted(Trimmed(line.substr(equals + 1))));
  }
}

// Comments and skipped lines were not kept by Parse, so loading and saving a file drops them.
std::string ProfileFile::Render() const {
  std::string text;
  for (const Section& section : sections_) {
    if (!text.empty()) text += "\r\n";
    text += '[';
    text += section.Name;
    text += "]\r\n";
    for (const Entry& entry : section.Entries) {
      text += entry.Key;
      text += '=';
      if (NeedsQuotes(entry.Value)) {
        text += '"';
        text += entry.Value;
        text += '"';
      } else {
        text += entry.Value;
      }
      text += "\r\n";
    }
  }
  return text;
}

ProfileFile::Section& ProfileFile::SectionNamed(std::string_view name) {
  // The size before the insertion is the position that push_back fills next: with two sections
  // held, a new one gets 2. A known name keeps its old position.
  auto [found, added] = index_.try_emplace(Lowered(name), sections_.size());
  if (added) sections_.push_back({std::string(name), {}, {}});
  // The reference holds only until another section is added.
  return sections_[found->second];
}

bool ProfileFile::AddEntry(Section& section, std::string_view key, std::string_view value) {
  auto [found, added] = section.Index.try_emplace(Lowered(key), section.Entries.size());
  if (added) section.Entries.push_back({std::string(key), std::string(value)});
  return added;
}

// The pointer leads into the vectors, so it must not be kept across a change to the document.
const ProfileFile::Entry* ProfileFile::Find(const std::string& section,
                                           const std::string& key) const {
  auto foundSection = index_.find(Lowered(section));
  if (foundSection == index_.end()) return nullptr;
  const Section& held = sections_[foundSection->second];
  auto foundKey = held.Index.find(Lowered(key));
  return foundKey == held.Index.end() ? nullptr : &held.Entries[foundKey->second];
}

std::optional<std::string> ProfileFile::Get(const std::string& section,
                                            const std::string& key) const {
  const Entry* entry = Find(section, key);
  if (entry == nullptr) return std::nullopt;
  return entry->Value;
}

std::string ProfileFile::Get(const std::string& section, const std::string& key,
                             const std::string& fallback) const {
  const Entry* entry = Find(section, key);
  return entry == nullptr ? fallback : entry->Value;
}

bool ProfileFile::Set(const std::string& section, const std::string& key,
                      const std::string& value) {
  // All checks come before the first change, so a bad key or value does not leave a new empty
  // section behind. IsWritableName also rules out an empty key before front() is called.
  bool valid = IsWritableName(section) && section.find(']') == std::string::npos &&
               IsWritableName(key) && key.find('=') == std::string::npos && key.front() != ';' &&
               key.front() != '[' && !HoldsLineBreakOrNul(value);
  if (!valid) return false;
  Section& held = SectionNamed(section);
  // AddEntry returns false only for a key already indexed, so at() finds it; the value changes
  // while the key's spelling and place stay.
  if (!AddEntry(held, key, value)) held.Entries[held.Index.at(Lowered(key))].Value = value;
  return true;
}

void ProfileFile::RemoveLeftoverSaves(const std::string& path) {
  size_t separator = path.find_last_of("/\\");
  if (separator == std::string::npos) return;
  // The separator stays with the folder, so that entry names can be appended directly: "/x/a.ini"
  // gives "/x/" and "a.ini".
  const std::string folder = path.substr(0, separator + 1);
  const std::string_view fileName = std::string_view(path).substr(separator + 1);
  std::vector<DirEntry> entries;
  if (fileName.empty() || !ListDirectory(folder, entries)) return;
  for (const DirEntry& entry : entries) {
    // A file still open here belongs to a save in progress; DeleteFile refuses it.
    if (!entry.IsDirectory && IsTemporaryOf(entry.Name, fileName)) DeleteFile(folder + entry.Name);
  }
}

bool ProfileFile::Save(const std::string& path, unsigned mode) const {
  // A file the owner cannot write could not be replaced by the next save.
  if ((mode & 0200) == 0) return Fail(ErrorInvalidParameter);
  RemoveLeftoverSaves(path);
  File file;
  std::string temporary;
  if (!CreateTemporary(path, mode, file, temporary)) return false;
  if (WriteAndReplace(file, temporary, path, Render())) return true;
  // Taken before the cleanup, whose own calls may change LastError.
  long error = LastError();
  // Closed first, because DeleteFile refuses a file still open here.
  file.Close();
  DeleteFile(temporary);
  SetLastError(error);
  return false;
}

}  // namespace platform
