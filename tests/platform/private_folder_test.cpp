#include "platform/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

unsigned ModeOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return 0;
  return status.st_mode & 07777;
}

// A umask that would take the owner's bits must not leave a folder its owner cannot enter.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : old_(umask(mask)) {}
  ~UmaskGuard() { umask(old_); }

 private:
  mode_t old_;
};

TEST(PrivateFolder, MadeForItsOwnerOnlyWithOpenFoldersAbove) {
  TempDir dir;
  UmaskGuard mask(0277);
  ASSERT_EQ(platform::MakePrivateFolder(dir.Path() + "/var/lib/vortan"), platform::ErrorSuccess);
  EXPECT_EQ(ModeOf(dir.Path() + "/var"), 0755u);
  EXPECT_EQ(ModeOf(dir.Path() + "/var/lib"), 0755u);
  EXPECT_EQ(ModeOf(dir.Path() + "/var/lib/vortan"), 0700u);
}

TEST(PrivateFolder, AnExistingFolderKeepsItsMode) {
  TempDir dir;
  std::string folder = dir.Path() + "/vortan";
  ASSERT_EQ(mkdir(folder.c_str(), 0750), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0750), 0);
  EXPECT_EQ(platform::MakePrivateFolder(folder), platform::ErrorSuccess);
  EXPECT_EQ(ModeOf(folder), 0750u);
}

TEST(PrivateFolder, AFileInTheWayIsAFailure) {
  TempDir dir;
  dir.WriteFile("var", "");
  EXPECT_EQ(platform::MakePrivateFolder(dir.Path() + "/var/lib/vortan"), platform::ErrorAlreadyExists);
  dir.WriteFile("vortan", "");
  EXPECT_EQ(platform::MakePrivateFolder(dir.Path() + "/vortan"), platform::ErrorAlreadyExists);
  EXPECT_EQ(platform::MakePrivateFolder("relative/vortan"), platform::ErrorPathNotFound);
}

}  // namespace
