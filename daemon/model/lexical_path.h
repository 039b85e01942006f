#pragma once
// Drive-form paths read by their text alone, without asking the file system: used to tell
// whether a path a link leads to stays below a user's start path.

#include <string>
#include <string_view>

namespace model {

// "C:\a\.\b\\..\c" becomes "C:/a/c": '\' made '/', separator runs collapsed, "." dropped,
// ".." taking back one name and never climbing above the drive. The drive letter keeps its
// case; the drive root is "C:" and no result ends in '/'. False, `out` untouched, for a path
// that does not begin with a drive letter and ':'.
bool NormalizeLexicalPath(std::string_view path, std::string& out);

// True when `path` is `root` or lies below it, both already normalised as above; letters
// A to Z compare without case, as the model's keys do.
bool IsLexicallyInside(std::string_view path, std::string_view root);

}  // namespace model
