/*
 * Brings drive-form paths to one spelling and compares them by text. NormalizeLexicalPath collects
 * the names between separators and joins them again with '/'; IsLexicallyInside relies on that
 * form, as it knows only '/' as a separator and does not resolve "..".
 */
#include "model/lexical_path.h"

#include <utility>
#include <vector>

namespace model {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char Lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::string_view::size_type i = 0; i < a.size(); ++i) {
    if (Lowered(a[i]) != Lowered(b[i])) return false;
  }
  return true;
}

}  // namespace

bool NormalizeLexicalPath(std::string_view path, std::string& out) {
  if (path.size() < 2 || !IsAsciiLetter(path[0]) || path[1] != ':') return false;
  std::vector<std::string_view> names;
  std::string_view::size_type pos = 2;
  while (pos <= path.size()) {
    std::string_view::size_type end = path.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      // At the drive root there is no name to take back, so "C:/../a" becomes "C:/a".
      if (!names.empty()) names.pop_back();
      continue;
    }
    names.push_back(name);
  }
  std::string result(path.substr(0, 2));
  for (std::string_view name : names) {
    result.push_back('/');
    result.append(name);
  }
  // Assigned only once the result is complete, because the names are views into path, which may be
  // the text of out itself.
  out = std::move(result);
  return true;
}

// A matching prefix is not enough: the path must end there or go on with '/', so that only whole
// names count.
bool IsLexicallyInside(std::string_view path, std::string_view root) {
  if (path.size() < root.size() || !SameIgnoringCase(path.substr(0, root.size()), root)) {
    return false;
  }
  // "C:/ab" is not inside "C:/a"; everything on the drive is inside "C:".
  return path.size() == root.size() || path[root.size()] == '/';
}

}  // namespace model
