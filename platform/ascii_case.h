#pragma once
// Names compare in ASCII case only: 'A' to 'Z' fold to 'a' to 'z', every other byte stays.

#include <cstddef>
#include <string>

namespace platform {

inline char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
inline char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool SameIgnoringCase(const char* onDisk, const std::string& wanted) {
  std::size_t i = 0;
  for (; onDisk[i] != '\0' && i < wanted.size(); ++i) {
    if (AsciiLower(onDisk[i]) != AsciiLower(wanted[i])) return false;
  }
  return onDisk[i] == '\0' && i == wanted.size();
}

}  // namespace platform
