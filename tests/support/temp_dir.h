#pragma once
// A temporary directory for one test, removed with everything in it afterwards.

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/vortanTestXXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~TempDir() {
    if (!path_.empty()) {
      nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); },
           16, FTW_DEPTH | FTW_PHYS);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The host path, e.g. "/tmp/vortanTestAbC123".
  const std::string& Path() const { return path_; }
  // The same directory in drive form, e.g. "C:/tmp/vortanTestAbC123".
  std::string DrivePath() const { return "C:" + path_; }

  // Writes a file below the directory (relative path) and returns its host path.
  std::string WriteFile(const std::string& relative, const std::string& content) const {
    std::string full = path_ + "/" + relative;
    std::ofstream(full, std::ios::binary) << content;
    return full;
  }
  std::string ReadFile(const std::string& relative) const {
    std::ifstream in(path_ + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

}  // namespace testing_support
