#pragma once
// Drive letters and the host directories they stand for, and the lexical reading of a
// drive-form path into a drive directory and the names below it.

#include <string>
#include <vector>

namespace platform {

// The host directory of drive `letter` (either case); false when the letter is not mapped.
bool DriveDirectory(char letter, std::string& directory);

struct DrivePath {
  std::string Root;                // host directory of the drive: "/" or without a final "/"
  std::vector<std::string> Names;  // after "." and ".." were applied
  bool TrailingSeparator = false;  // the text ended in '/' or '\'
};

// False (ErrorPathNotFound) for a relative path or an unmapped drive, ErrorInvalidName for a
// path that holds a NUL character.
bool ParseDrivePath(const std::string& path, DrivePath& parsed);

}  // namespace platform
