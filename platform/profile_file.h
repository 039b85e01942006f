#pragma once
// A profile (ini) file held in memory: "[Section]" header lines, each followed by "key=value"
// lines, read whole and saved whole.
//
// Reading: CR LF and LF end a line; blanks and tabs around names and values are dropped;
// blank lines, lines starting with ';', lines without '=' and keys before the first section
// are skipped. Names compare ASCII-case-insensitively and keep their first spelling; the
// first of duplicate sections or keys wins (a later section of the same name adds its new
// keys to the first). A value that begins and ends with '"' loses that one pair of quotes.
//
// Writing: lines end in CR LF, sections and keys in the order they were first read or set, and
// a value that begins or ends with a blank, a tab or '"' is quoted, so every value that Set
// takes reads back exactly.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class ProfileFile {
 public:
  // Replaces the document with the file's content (opened for reading without sharing). False
  // with LastError when the file cannot be opened or read (ErrorFileNotFound when it is
  // missing); the document is then unchanged. Lines that do not parse are skipped.
  bool Load(const std::string& path);

  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  // A key present with an empty value gives "", not `fallback`.
  std::string Get(const std::string& section, const std::string& key,
                  const std::string& fallback) const;

  // Adds or replaces a value. False, and nothing changed, for a name that is empty, has a
  // blank or tab at either end, or holds CR, LF or NUL; a section name holding ']', a key
  // name holding '=' or starting with ';' or '['; a value holding CR, LF or NUL.
  bool Set(const std::string& section, const std::string& key, const std::string& value);

  // Writes the document to a new file beside `path` (created with `mode`, which must let the
  // owner write), syncs it and puts it in place of `path` with ReplaceFile. On failure the old
  // file is untouched, the new one removed, LastError set and the result false. Removes the
  // leftovers of earlier saves first, so saves of one path must not run at the same time.
  bool Save(const std::string& path, unsigned mode = 0600) const;

  // Removes the new files that saves of `path` left beside it when their process was killed
  // before the file took the old one's place ("<name>.<12 hex digits>.tmp", the name in any
  // case): each may hold a whole copy of the document. A file that this process holds open
  // is kept. Costs one scan of the folder.
  static void RemoveLeftoverSaves(const std::string& path);

 private:
  struct Entry {
    std::string Key;
    std::string Value;
  };
  struct Section {
    std::string Name;
    std::vector<Entry> Entries;
    std::unordered_map<std::string, size_t> Index;  // lowered key -> position in Entries
  };

  void Parse(std::string_view text);
  std::string Render() const;
  const Entry* Find(const std::string& section, const std::string& key) const;
  // The section, added at the end when missing.
  Section& SectionNamed(std::string_view name);
  // Adds the key when the section lacks it; false when it was there.
  static bool AddEntry(Section& section, std::string_view key, std::string_view value);

  std::vector<Section> sections_;
  std::unordered_map<std::string, size_t> index_;  // lowered name -> position in sections_
};

}  // namespace platform
