#pragma once
// The folder that holds an installed daemon's settings, log and registry store: its data file
// and registry store carry password hashes, so only its owner may look inside.

#include <string>

namespace platform {

// Creates the absolute host folder `path` with mode 0700, and every missing folder above it
// with 0755; a folder that already exists is kept as its administrator left it. ErrorSuccess,
// or the code of the first failure (ErrorAlreadyExists when a file that is no folder holds a
// name on the way).
long MakePrivateFolder(const std::string& path);

}  // namespace platform
