/*
 * Brings paths to the one key spelling the tree compares, and measures and splits such keys.
 */
#include "model/path_tree.h"

#include <algorithm>

namespace model {

void PathTreeKeys::NormalizePath(std::string& path) {
  // One pass, writing behind the read position: no locale, no code page, no copy.
  std::size_t kept = 0;
  for (char c : path) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '\\') c = '/';
    // Looks at the text already written, after '\' became '/', so "C:\/Pub" gives "c:/pub".
    if (c == '/' && (kept == 0 || path[kept - 1] == '/')) continue;
    path[kept++] = c;
  }
  path.resize(kept);
  while (!path.empty() && path.back() == '/') path.pop_back();
}

std::uint32_t PathTreeKeys::PathLength(std::string_view path) {
  return static_cast<std::uint32_t>(path.size());
}

std::uint32_t PathTreeKeys::PathDepth(std::string_view path) {
  return 1 + static_cast<std::uint32_t>(std::count(path.begin(), path.end(), '/'));
}

std::string_view PathTreeKeys::NextComponent(std::string_view key, std::size_t& pos) {
  std::size_t start = std::min(pos, key.size());
  std::size_t slash = key.find('/', start);
  if (slash == std::string_view::npos) {
    // One past the end tells callers the key is used up: for "c:/pub", 6 characters, pos goes 0,
    // 3, 7. An empty key yields one empty component.
    pos = key.size() + 1;
    return key.substr(start);
  }
  pos = slash + 1;
  return key.substr(start, slash - start);
}

}  // namespace model
