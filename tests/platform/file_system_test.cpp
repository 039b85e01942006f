/*
 * Checks the file calls of the platform layer against a real directory tree, with drive T: mapped
 * to a directory made afresh for each test. The fixture's helpers prepare and inspect that tree
 * through host paths, while the calls under test get drive paths, so a wrong translation shows as
 * a difference between the two. Drives come from an environment variable that is read again after
 * each change, and a new value replaces the whole map. Failures are judged by the thread's last
 * error, which has to be read before another platform call can change it. Names are matched in any
 * case and open files exclude each other by share modes, and the later tests build on both rules.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace platform;

// The call failed and left `code` as the thread's last error.
testing::AssertionResult FailedWith(bool result, long code) {
  if (result) return testing::AssertionFailure() << "succeeded, expected error " << code;
  // The call under test ran while the arguments were evaluated, so this reads the error it left,
  // provided the caller puts no other platform call between the two.
  if (LastError() != code) {
    return testing::AssertionFailure() << "error " << LastError() << ", expected " << code;
  }
  return testing::AssertionSuccess();
}

// 0 when the open succeeded, else the error it left.
long OpenError(File& file, const std::string& path, unsigned access, unsigned share,
               Disposition disposition) {
  // The condition is evaluated first, so LastError is read after the attempt and only when it
  // failed; a stale error from an earlier call cannot turn a success into a failure.
  return file.Open(path, access, share, disposition) ? ErrorSuccess : LastError();
}

// The mask can be read only by setting it, so it is zero for a moment and then put back. It
// belongs to the whole process: no other thread should create files between the two calls.
mode_t CurrentUmask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// The value is a list of letter=directory items parted by semicolons. A test that sets it again
// must name T: once more to keep it, because the items of SetUp are gone after the reload.
void SetEnvironmentDrives(const std::string& value) {
  setenv("VORTAN_DRIVES", value.c_str(), 1);
  ReloadDriveMap();
}

// Drive T: is <temp>/drive, so that <temp> itself lies outside the drive.
class FileSystemTest : public testing::Test {
 protected:
  // The directory is made before it is mapped, as a missing one would be no drive root. If one of
  // these assertions fails, the test body is skipped, but TearDown still runs.
  void SetUp() override {
    ASSERT_FALSE(temp_.Path().empty());
    root_ = temp_.Path() + "/drive";
    ASSERT_EQ(mkdir(root_.c_str(), 0755), 0);
    SetEnvironmentDrives("T=" + root_);
  }
  // The environment outlives the fixture, so without this reload the next test in the same process
  // would start with the drives of this one.
  void TearDown() override {
    unsetenv("VORTAN_DRIVES");
    ReloadDriveMap();
  }

  // Joins the names as they stand, with no matching of case and no handling of dots, so the
  // helpers reach exactly the entry that a test spells out.
  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }
  void MakeDir(const std::string& relative) const {
    // A failed ASSERT leaves just this helper: the failure is recorded, but the calling test goes
    // on.
    ASSERT_EQ(mkdir(Host(relative).c_str(), 0755), 0) << relative;
  }
  void MakeFile(const std::string& relative, const std::string& content) const {
    temp_.WriteFile("drive/" + relative, content);
  }
  std::string Content(const std::string& relative) const {
    return temp_.ReadFile("drive/" + relative);
  }
  // The name exists with exactly this spelling.
  bool Exists(const std::string& relative) const {
    struct stat st;
    // lstat looks at the name itself, so a link counts as existing even when its target is
    // missing.
    return lstat(Host(relative).c_str(), &st) == 0;
  }
  // The order of the listing is kept, so a comparison with a list of names checks the sorting too.
  // After a failed listing the failure is recorded and the test continues.
  std::vector<std::string> ListedNames(const std::string& path) const {
    std::vector<DirEntry> entries;
    EXPECT_TRUE(ListDirectory(path, entries)) << path << " error " << LastError();
    std::vector<std::string> names;
    for (const DirEntry& entry : entries) names.push_back(entry.Name);
    return names;
  }

  testing_support::TempDir temp_;
  std::string root_;
};

// --- Drive-form paths ---

TEST_F(FileSystemTest, ToHostPathAppliesSeparatorsDrivesAndDots) {
  // For "T:/a/./b//c/.." the single dot and the empty part between the slashes drop out and ".."
  // cancels "c", which leaves root_ + "/a/b". At the root ".." has nothing to cancel, so
  // "T:/../../x" becomes root_ + "/x". A path with neither a mapped drive nor a leading separator
  // is refused.
  struct Case {
    const char* path;
    bool ok;
    std::string host;
  } cases[] = {
      {"T:/a/b", true, root_ + "/a/b"},
      {"t:\\a\\b", true, root_ + "/a/b"},
      {"T:/../../x", true, root_ + "/x"},
      {"T:/a/./b//c/..", true, root_ + "/a/b"},
      {"T:", true, root_},
      {"T:/", true, root_},
      {"/etc/x", true, "/etc/x"},
      {"\\etc", true, "/etc"},
      {"c:/", true, "/"},
      {"C:..", true, "/"},
      {"abc", false, ""},
      {"", false, ""},
      {"Q:/x", false, ""},
      {"1:/x", false, ""},
      {":/x", false, ""},
  };
  for (const Case& c : cases) {
    // The marker makes a success that writes no result fail the comparison below. What a refused
    // path leaves in the string is not checked.
    std::string host = "untouched";
    EXPECT_EQ(ToHostPath(c.path, host), c.ok) << c.path;
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.path;
    }
  }
}

TEST(FromHostPath, GivesDriveCWithBackslashes) {
  // The leading slash becomes the backslash after the colon, so "/" gives "C:\" and not a bare
  // "C:". A trailing separator is kept.
  struct Case {
    const char* host;
    const char* drive;
  } cases[] = {
      {"/opt/vortan", "C:\\opt\\vortan"},
      {"/", "C:\\"},
      {"/a/b/", "C:\\a\\b\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(FromHostPath(c.host), c.drive) << c.host;
}

TEST_F(FileSystemTest, DriveMapTakesWellFormedItemsAndListsExistingDirectories) {
  // The items that must drop out are the relative directory, the letter without "=", the "="
  // without a letter, the two-letter name and the empty item. "C=/tmp" does not displace C:, which
  // stays the host root. "E" ends in a slash, yet "e:/y" must give root_ + "/y" with a single
  // separator.
  SetEnvironmentDrives("t=" + root_ + ";X=relative;Y;=/tmp;ZZ=/tmp;M=" + temp_.Path() +
                       "/missing;C=/tmp;;E=" + root_ + "/");
  EXPECT_EQ(LogicalDriveStrings(), (std::vector<std::string>{"C:\\", "E:\\", "T:\\"}));
  std::string host;
  ASSERT_TRUE(ToHostPath("C:/x", host));
  EXPECT_EQ(host, "/x");
  ASSERT_TRUE(ToHostPath("e:/y", host));
  EXPECT_EQ(host, root_ + "/y");
  EXPECT_FALSE(ToHostPath("X:/y", host));
  // A mapped directory that does not exist is no drive root, but its letter still maps.
  EXPECT_TRUE(ToHostPath("M:/y", host));
}

TEST_F(FileSystemTest, GetEntryTellsMissingFilesFromMissingPaths) {
  MakeDir("dir");
  MakeFile("dir/file", "abc");
  // A missing last part gives ErrorFileNotFound, a missing or unusable part before it
  // ErrorPathNotFound: compare "T:/missing" with "T:/missing/file", or with "T:/dir/file/x", where
  // a file stands in the place of a directory. A drive root has no entry of its own, and neither
  // has a path with a trailing slash, even if the directory exists.
  struct Case {
    const char* path;
    long error;
  } cases[] = {
      {"T:/", ErrorFileNotFound},          {"T:", ErrorFileNotFound},
      {"C:/", ErrorFileNotFound},          {"T:/../..", ErrorFileNotFound},
      {"T:/dir/", ErrorFileNotFound},      {"T:/missing", ErrorFileNotFound},
      {"T:/missing/file", ErrorPathNotFound}, {"T:/dir/file/x", ErrorPathNotFound},
      {"Q:/dir", ErrorPathNotFound},       {"dir/file", ErrorPathNotFound},
      {"", ErrorPathNotFound},
  };
  for (const Case& c : cases) {
    DirEntry entry;
    EXPECT_TRUE(FailedWith(GetEntry(c.path, entry), c.error)) << c.path;
  }
  // One file by five spellings: both separators, a lower-case drive letter with dots, the drive C:
  // form of the host path, and the host path itself with backslashes mixed in.
  const std::string present[] = {"T:/dir/file", "T:\\dir\\file", "t:/../../dir/./file",
                                 temp_.DrivePath() + "/drive/dir/file",
                                 temp_.Path() + "\\drive\\dir\\file"};
  for (const std::string& path : present) {
    DirEntry entry;
    ASSERT_TRUE(GetEntry(path, entry)) << path << " error " << LastError();
    EXPECT_EQ(entry.Name, "file");
    EXPECT_EQ(entry.Size, 3u);
    EXPECT_FALSE(entry.IsDirectory);
  }
}

// A path is opened in one call only where nothing on it is a link: a drive mapped through a
// link of its own still reaches its files, in any case of their names.
TEST_F(FileSystemTest, ADriveMappedThroughALinkReachesItsFiles) {
  MakeDir("Sub");
  MakeFile("Sub/File.txt", "x");
  std::string link = temp_.Path() + "/link";
  ASSERT_EQ(symlink(root_.c_str(), link.c_str()), 0);
  // This replaces the map of SetUp, so from here the files are reached by L: and through the link
  // alone, while Host still names them directly.
  SetEnvironmentDrives("L=" + link);
  DirEntry entry;
  EXPECT_TRUE(GetEntry("L:/Sub/File.txt", entry));
  EXPECT_TRUE(GetEntry("L:/sub/FILE.txt", entry));
  EXPECT_EQ(entry.Name, "File.txt");
  File file;
  EXPECT_TRUE(file.Open("L:/Sub/New.txt", AccessWrite, ShareNone, Disposition::CreateNew));
  EXPECT_TRUE(Exists("Sub/New.txt"));
}

TEST_F(FileSystemTest, DotDotNeverLeavesTheMappedDirectory) {
  temp_.WriteFile("outside", "x");
  DirEntry entry;
  // The ".." stops at the root of T:, so the path means "T:/outside", which does not exist,
  // although the file lies right beside the drive's directory.
  EXPECT_TRUE(FailedWith(GetEntry("T:/../outside", entry), ErrorFileNotFound));
  EXPECT_TRUE(FailedWith(DeleteFile("T:/../../outside"), ErrorFileNotFound));
  // Through drive C: the same ".." stays inside the drive and reaches the file. This also shows
  // that the DeleteFile above left it in place.
  EXPECT_TRUE(GetEntry(temp_.DrivePath() + "/drive/../outside", entry));
  // "T:/.." is the root of T: itself. The list is empty because the listing of a drive root leaves
  // out "." and "..", which other directories show.
  EXPECT_EQ(ListedNames("T:/.."), std::vector<std::string>{});
}

// --- Case-insensitive names ---

struct NameCase {
  const char* path;
  const char* name;  // nullptr: absent
};

// Each path finds the entry of that name on disk, or none.
void ExpectNames(std::span<const NameCase> cases) {
  for (const NameCase& c : cases) {
    DirEntry entry;
    bool found = GetEntry(c.path, entry);
    EXPECT_EQ(found, c.name != nullptr) << c.path;
    // Both must hold: after a failed lookup the entry has no name to compare, and a null expected
    // name must not reach the string comparison. A mismatch of the two was already reported above.
    if (found && c.name) {
      EXPECT_EQ(entry.Name, c.name) << c.path;
    }
  }
}

TEST_F(FileSystemTest, NamesMatchInAnyCaseWithTheExactNamePreferred) {
  MakeDir("MixedDir");
  MakeFile("MixedDir/File.TXT", "");
  MakeDir("Dir");
  MakeFile("Dir/upper", "");
  MakeDir("dir");
  MakeFile("dir/lower", "");
  // The choice of a directory is final: "T:/dir/upper" takes the exact "dir" and is absent, with
  // no second try in "Dir". "DIR" matches neither spelling exactly, so the first in byte order is
  // taken.
  NameCase cases[] = {
      {"T:/mixeddir/file.txt", "File.TXT"},
      {"T:/MIXEDDIR/FILE.TXT", "File.TXT"},
      {"T:/mixeddir", "MixedDir"},
      {"T:/dir/lower", "lower"},
      {"T:/dir/upper", nullptr},
      {"T:/Dir/upper", "upper"},
      {"T:/Dir/lower", nullptr},
      {"T:/DIR/upper", "upper"},  // "Dir" sorts before "dir"
  };
  ExpectNames(cases);
}

// In a large directory a missing name with few letters is looked for by its other spellings,
// one with more letters by a read of the directory: both find what a read would.
TEST_F(FileSystemTest, NamesMatchInAnyCaseInALargeDirectory) {
  MakeDir("Big");
  // The bulk names 10000 to 10399 are digits only, so they make the directory large without
  // matching another name in any case.
  for (int i = 0; i < 400; ++i) MakeFile("Big/" + std::to_string(10000 + i), "");
  for (const char* name : {"aB.c", "Ab.c", "X", "LongerName.Txt", "Sub"}) {
    if (std::string(name) == "Sub") {
      MakeDir(std::string("Big/") + name);
    } else {
      MakeFile(std::string("Big/") + name, "");
    }
  }
  ASSERT_EQ(mkfifo(Host("Big/Pipe").c_str(), 0644), 0);
  // For "pipe.x" this name comes first in byte order, 'P' before 'p', but it is a FIFO. The lookup
  // must pass over it and go on to the regular file "pipe.X" instead of reporting the name as
  // absent.
  ASSERT_EQ(mkfifo(Host("Big/PIPE.x").c_str(), 0644), 0);
  MakeFile("Big/pipe.X", "");
  // "ab.c" has three letters and so 2^3 = 8 spellings, few enough to try; "longername.txt" has
  // thirteen, which would be 8192. "longername.tx" guards against a match on the mere beginning of
  // a name.
  NameCase cases[] = {
      {"T:/big/ab.c", "Ab.c"},  // byte order: 'A' before 'a'
      {"T:/big/AB.C", "Ab.c"},
      {"T:/big/aB.c", "aB.c"},  // the exact name first
      {"T:/big/x", "X"},
      {"T:/big/longername.txt", "LongerName.Txt"},
      {"T:/big/LONGERNAME.TXT", "LongerName.Txt"},
      {"T:/big/sub", "Sub"},
      {"T:/big/10123", "10123"},
      {"T:/big/pipe", nullptr},  // neither a file nor a directory
      {"T:/big/pipe.x", "pipe.X"},
      {"T:/big/abc", nullptr},
      {"T:/big/longername.tx", nullptr},
  };
  ExpectNames(cases);
}

// A directory in which a name was looked for in another case keeps its names in memory: what
// other programs change in it afterwards shows at the next look, an exchange of two names
// and a new directory in the old one's place included.
TEST_F(FileSystemTest, NamesMatchInAnyCaseAfterOthersChangeTheDirectory) {
  MakeDir("Seen");
  MakeFile("Seen/B.x", "");
  struct Step {
    std::function<void()> change;
    std::vector<NameCase> looks;
  };
  auto host = [this](const char* relative) { return Host(relative); };
  // The steps build on each other, so their order matters. The first changes nothing: its looks
  // bring the names into memory, and the miss on "new.txt" must not be held against the file that
  // the next step creates.
  Step steps[] = {
      {[] {}, {{"T:/seen/new.txt", nullptr}, {"T:/seen/b.X", "B.x"}}},
      {[&] { MakeFile("Seen/NEW.TXT", ""); }, {{"T:/seen/new.txt", "NEW.TXT"}}},
      {[&] { ASSERT_EQ(rename(host("Seen/NEW.TXT").c_str(), host("Seen/Moved.txt").c_str()), 0); },
       {{"T:/seen/new.txt", nullptr}, {"T:/seen/moved.TXT", "Moved.txt"}}},
      {[&] {
         MakeFile("Seen/a.x", "");
         // The exchange swaps the files behind the two names in one operation, so the same names
         // exist before and after it, and both must still be found.
         ASSERT_EQ(renameat2(AT_FDCWD, host("Seen/a.x").c_str(), AT_FDCWD,
                             host("Seen/B.x").c_str(), RENAME_EXCHANGE),
                   0);
       },
       {{"T:/seen/A.X", "a.x"}, {"T:/seen/b.x", "B.x"}}},
      {[&] { ASSERT_EQ(unlink(host("Seen/Moved.txt").c_str()), 0); },
       {{"T:/seen/moved.txt", nullptr}, {"T:/seen/a.x", "a.x"}}},
      {[&] { MakeDir("Seen/Sub"); }, {{"T:/seen/SUB", "Sub"}}},
      // A new directory may get the number of the one removed just before.
      {[&] {
         // The directory has to be empty before rmdir, so the two files and "Sub" go first. The
         // look for "b.x" afterwards fails if names of the old directory are still in use.
         for (const char* name : {"Seen/a.x", "Seen/B.x"}) ASSERT_EQ(unlink(host(name).c_str()), 0);
         ASSERT_EQ(rmdir(host("Seen/Sub").c_str()), 0);
         ASSERT_EQ(rmdir(host("Seen").c_str()), 0);
         MakeDir("Seen");
         MakeFile("Seen/Fresh", "");
       },
       {{"T:/seen/FRESH", "Fresh"}, {"T:/seen/b.x", nullptr}}},
  };
  for (const Step& step : steps) {
    step.change();
    ExpectNames(step.looks);
  }
  File file;
  // The file is made behind the back of the platform calls just before the open. A name list that
  // is out of date would let CreateNew make a second file that differs only in case.
  MakeFile("Seen/Late.txt", "");
  EXPECT_EQ(OpenError(file, "T:/seen/late.TXT", AccessWrite, ShareNone, Disposition::CreateNew),
            ErrorFileExists);
}

TEST_F(FileSystemTest, NewNamesAreCreatedAsSpelledAndOtherCasesReuseThem) {
  MakeDir("MixedDir");
  File file;
  // The directory part is matched to the existing "MixedDir", while the new last part is written
  // to disk exactly as given.
  ASSERT_TRUE(file.Open("T:/mixeddir/NewFile.Txt", AccessWrite, ShareNone, Disposition::CreateNew));
  ASSERT_EQ(file.Write("data", 4), 4);
  file.Close();
  ASSERT_TRUE(CreateDirectory("T:/MIXEDDIR/NewDir"));
  EXPECT_TRUE(Exists("MixedDir/NewFile.Txt"));
  EXPECT_TRUE(Exists("MixedDir/NewDir"));

  EXPECT_EQ(OpenError(file, "T:/mixeddir/NEWFILE.TXT", AccessWrite, ShareNone,
                      Disposition::CreateNew),
            ErrorFileExists);
  EXPECT_EQ(OpenError(file, "T:/mixeddir/newfile.txt", AccessRead, ShareRead,
                      Disposition::OpenAlways),
            ErrorSuccess);
  char buffer[8];
  // Four bytes show that OpenAlways opened the file written above under its other spelling; a
  // newly created one would give 0.
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 4);
  file.Close();
  EXPECT_TRUE(FailedWith(CreateDirectory("T:/mixeddir/newdir"), ErrorAlreadyExists));
  EXPECT_EQ(ListedNames("T:/mixeddir"),
            (std::vector<std::string>{".", "..", "NewDir", "NewFile.Txt"}));
}

TEST_F(FileSystemTest, CreateAsSpelledTakesTheCallersWordThatNoOtherCaseExists) {
  MakeDir("Mixed");
  MakeFile("Mixed/Report.txt", "old");
  File file;
  // CreateNew would be refused here, since "Report.txt" matches in another case. CreateAsSpelled
  // fails only on the exact name, so two names that differ in case can result, and the caller has
  // to know that none exists. The directory part is still matched in any case.
  ASSERT_TRUE(file.Open("T:/mixed/report.TXT", AccessWrite, ShareNone,
                        Disposition::CreateAsSpelled));
  file.Close();
  EXPECT_EQ(Content("Mixed/Report.txt"), "old");
  EXPECT_EQ(ListedNames("T:/mixed"),
            (std::vector<std::string>{".", "..", "Report.txt", "report.TXT"}));
}

// Under a DirectoryReuse the directories of a path are opened once; a move or removal of a
// directory through these calls is seen by the calls after it, and nothing stays open after.
TEST_F(FileSystemTest, ReusedDirectoriesFollowMovesAndRemovalsAndCloseAtTheEnd) {
  // Only the difference between two counts matters, so the descriptor that the listing itself
  // needs, and the "." and ".." entries, weigh the same in both.
  auto openDescriptors = [] {
    std::vector<DirEntry> entries;
    EXPECT_TRUE(ListDirectory("C:/proc/self/fd", entries));
    return entries.size();
  };
  MakeDir("A");
  MakeDir("A/Sub");
  MakeFile("A/Sub/f", "1");
  std::size_t before = openDescriptors();
  {
    // The inner block ends the life of this object before the descriptors are counted again.
    DirectoryReuse reuse;
    DirEntry entry;
    // These two calls get the directory opened and kept, so that the move below has something to
    // make stale.
    EXPECT_TRUE(CanListDirectory("T:/a/sub"));
    EXPECT_TRUE(GetEntry("T:/a/sub/F", entry));
    EXPECT_TRUE(MoveFile("T:/A/Sub", "T:/A/Moved"));
    EXPECT_FALSE(CanListDirectory("T:/a/sub"));
    EXPECT_TRUE(FailedWith(GetEntry("T:/a/sub/F", entry), ErrorPathNotFound));
    EXPECT_TRUE(GetEntry("T:/A/Moved/f", entry));
    EXPECT_TRUE(DeleteFile("T:/A/Moved/f"));
    EXPECT_TRUE(GetEntry("T:/a/moved", entry));
    EXPECT_TRUE(RemoveDirectory("T:/A/Moved"));
    // The new directory has a different spelling from the removed one. If the removed directory
    // were still used for "T:/A/Moved", the file below could not be created in it; it has to land
    // in "MOVED".
    EXPECT_TRUE(CreateDirectory("T:/A/MOVED"));
    EXPECT_TRUE(CanListDirectory("T:/a/moved"));
    File file;
    EXPECT_TRUE(file.Open("T:/A/Moved/g", AccessWrite, ShareNone, Disposition::CreateNew));
    file.Close();
    EXPECT_TRUE(Exists("A/MOVED/g"));
  }
  EXPECT_EQ(openDescriptors(), before);
}

// --- Opening files ---

TEST_F(FileSystemTest, DispositionsCreateKeepOrTruncate) {
  struct Case {
    Disposition mode;
    bool exists;
    long error;
    const char* after;  // content afterwards; nullptr: no file
  } cases[] = {
      {Disposition::CreateNew, true, ErrorFileExists, "old"},
      {Disposition::CreateNew, false, ErrorSuccess, ""},
      {Disposition::CreateAlways, true, ErrorSuccess, ""},
      {Disposition::CreateAlways, false, ErrorSuccess, ""},
      {Disposition::OpenExisting, true, ErrorSuccess, "old"},
      {Disposition::OpenExisting, false, ErrorFileNotFound, nullptr},
      {Disposition::OpenAlways, true, ErrorSuccess, "old"},
      {Disposition::OpenAlways, false, ErrorSuccess, ""},
      {Disposition::TruncateExisting, true, ErrorSuccess, ""},
      {Disposition::TruncateExisting, false, ErrorFileNotFound, nullptr},
      {Disposition::CreateAsSpelled, true, ErrorFileExists, "old"},
      {Disposition::CreateAsSpelled, false, ErrorSuccess, ""},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Each case gets a name of its own, so a file left by one case cannot exist in the next that
    // expects none.
    std::string name = "case" + std::to_string(index++);
    if (c.exists) MakeFile(name, "old");
    File file;
    EXPECT_EQ(OpenError(file, "T:/" + name, AccessWrite, ShareNone, c.mode), c.error) << name;
    EXPECT_EQ(file.IsOpen(), c.error == ErrorSuccess) << name;
    file.Close();
    EXPECT_EQ(Exists(name), c.after != nullptr) << name;
    if (c.after) {
      EXPECT_EQ(Content(name), c.after) << name;
    }
  }
}

TEST_F(FileSystemTest, CreatedFilesAndDirectoriesTakeTheGivenModeLessTheUmask) {
  // With a mask of 022 both modes stay as given; with 077 they become 0600 and 0700. Working with
  // the mask in force keeps the test independent of the environment it runs in.
  mode_t mask = CurrentUmask();
  File file;
  ASSERT_TRUE(file.Open("T:/private", AccessWrite, ShareNone, Disposition::CreateNew, 0640));
  ASSERT_TRUE(CreateDirectory("T:/privdir", 0750));
  struct stat st;
  ASSERT_EQ(stat(Host("private").c_str(), &st), 0);
  // The mask 07777 takes the file type bits out of st_mode and leaves the permission bits to
  // compare.
  EXPECT_EQ(st.st_mode & 07777, 0640u & ~mask);
  ASSERT_EQ(stat(Host("privdir").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u & ~mask);
}

TEST_F(FileSystemTest, FileReadsWritesSeeksAndCloses) {
  File file;
  ASSERT_TRUE(file.Open("T:/io", AccessRead | AccessWrite, ShareNone, Disposition::CreateNew));
  ASSERT_EQ(file.Write("hello world", 11), 11);
  // "hello " is six bytes, so position 6 is the start of "world". Reading five bytes then ends
  // exactly at the end of the file, where the next read gives 0; a failed read gives -1, as the
  // one after Close shows.
  ASSERT_TRUE(file.SeekTo(6));
  char buffer[16] = {};
  ASSERT_EQ(file.Read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
  ASSERT_TRUE(file.SeekToEnd());
  ASSERT_EQ(file.Write("!", 1), 1);
  uint64_t size = 0;
  ASSERT_TRUE(file.Size(size));
  EXPECT_EQ(size, 12u);
  EXPECT_TRUE(file.Sync());
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Content("io"), "hello world!");
  EXPECT_EQ(file.Read(buffer, sizeof buffer), -1);
  EXPECT_EQ(LastError(), ErrorInvalidHandle);
}

// --- Share modes ---

TEST_F(FileSystemTest, ShareModesDecideWhichOpensCoexist) {
  const unsigned RW = AccessRead | AccessWrite;
  const unsigned SRW = ShareRead | ShareWrite;
  // Two openings coexist when each shares what the other accesses. A holder that reads and shares
  // both refuses a writer that shares only writing, because that writer does not allow the reading
  // already going on. ShareNone on either side excludes the other, even where AccessNone is asked
  // for.
  struct Case {
    unsigned heldAccess, heldShare, access, share;
    bool ok;
  } cases[] = {
      {AccessRead, ShareRead, AccessRead, ShareRead, true},
      {AccessRead, ShareRead, AccessRead, SRW, true},
      {AccessRead, ShareRead, AccessNone, ShareNone, false},
      {AccessRead, ShareRead, AccessRead, ShareNone, false},
      {AccessRead, ShareRead, AccessWrite, SRW, false},
      {AccessRead, SRW, AccessWrite, SRW, true},
      {AccessRead, SRW, AccessWrite, ShareWrite, false},  // the holder reads
      {RW, SRW, RW, SRW, true},
      {AccessWrite, ShareNone, AccessNone, SRW, false},
      {AccessNone, ShareNone, AccessRead, SRW, false},
      {AccessNone, SRW, AccessRead, SRW, true},
      {AccessNone, SRW, AccessNone, SRW, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    std::string name = "share" + std::to_string(index++);
    MakeFile(name, "x");
    // Both objects live for one pass, so their destructors release the file before the next case.
    File held;
    File next;
    ASSERT_TRUE(held.Open("T:/" + name, c.heldAccess, c.heldShare, Disposition::OpenExisting))
        << name;
    EXPECT_EQ(OpenError(next, "T:/" + name, c.access, c.share, Disposition::OpenExisting),
              c.ok ? ErrorSuccess : ErrorSharingViolation)
        << name;
  }
}

TEST_F(FileSystemTest, AFileBeingReadIsNotEmptiedDeletedOrRenamed) {
  MakeFile("data", "hello");
  File reader;
  File second;
  File other;
  ASSERT_TRUE(reader.Open("T:/data", AccessRead, ShareRead, Disposition::OpenExisting));
  EXPECT_EQ(OpenError(second, "T:/DATA", AccessRead, ShareRead, Disposition::OpenExisting),
            ErrorSuccess);
  EXPECT_EQ(OpenError(other, "T:/data", AccessNone, ShareNone, Disposition::OpenExisting),
            ErrorSharingViolation);
  EXPECT_EQ(OpenError(other, "T:/data", AccessWrite, ShareRead | ShareWrite, Disposition::OpenExisting),
            ErrorSharingViolation);
  EXPECT_EQ(OpenError(other, "T:/data", AccessWrite, ShareRead, Disposition::CreateAlways),
            ErrorSharingViolation);
  // Access and sharing alone would fit the readers here, but emptying the file counts as a change
  // to it and is refused.
  EXPECT_EQ(OpenError(other, "T:/data", AccessRead, ShareRead, Disposition::TruncateExisting),
            ErrorSharingViolation);
  // The refusals have to come before the file is truncated: an open that emptied it first and then
  // failed would leave nothing here.
  EXPECT_EQ(Content("data"), "hello");
  EXPECT_TRUE(FailedWith(DeleteFile("T:/data"), ErrorSharingViolation));
  EXPECT_TRUE(FailedWith(MoveFile("T:/data", "T:/renamed"), ErrorSharingViolation));

  reader.Close();
  // Each opening counts by itself, so the close of the first reader does not free the file for
  // deletion.
  EXPECT_TRUE(FailedWith(DeleteFile("T:/data"), ErrorSharingViolation));  // the second reader
  second.Close();
  EXPECT_EQ(OpenError(other, "T:/data", AccessNone, ShareNone, Disposition::OpenExisting),
            ErrorSuccess);
  // This opening shares nothing and would itself block the move that follows.
  other.Close();
  EXPECT_TRUE(MoveFile("T:/data", "T:/renamed"));
  EXPECT_TRUE(DeleteFile("T:/renamed"));
  EXPECT_FALSE(Exists("renamed"));
}

TEST_F(FileSystemTest, TheShareEntryMovesWithTheFileAndGoesWithIt) {
  MakeFile("held", "x");
  File probe;
  {
    File first;
    ASSERT_TRUE(first.Open("T:/held", AccessRead, ShareNone, Disposition::OpenExisting));
    // The entry in the share table has to change owner along with the descriptor. If it stayed
    // with the moved-from object, the Close there would free the file while it is still open in
    // the new one.
    File second(std::move(first));
    EXPECT_FALSE(first.IsOpen());
    first.Close();  // closes nothing: the entry went with the descriptor
    EXPECT_EQ(OpenError(probe, "T:/held", AccessRead, ShareRead, Disposition::OpenExisting),
              ErrorSharingViolation);
    File third;
    third = std::move(second);
    EXPECT_TRUE(third.IsOpen());
    second.Close();
    // The file is still held after construction by move, assignment by move and two calls of Close
    // on emptied objects. The end of the block destroys the last owner and releases it.
    EXPECT_TRUE(FailedWith(DeleteFile("T:/held"), ErrorSharingViolation));
  }
  EXPECT_EQ(OpenError(probe, "T:/held", AccessRead, ShareNone, Disposition::OpenExisting),
            ErrorSuccess);
  probe.Close();
  EXPECT_TRUE(DeleteFile("T:/held"));
}

// --- What the daemon does not show ---

TEST_F(FileSystemTest, OnlyLinksOfRootOrTheDaemonAreFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "lchown to another user needs root";
  MakeFile("real", "12345");
  MakeDir("realdir");
  MakeFile("realdir/inner", "");
  ASSERT_EQ(symlink("real", Host("good").c_str()), 0);
  ASSERT_EQ(symlink(Host("realdir").c_str(), Host("gooddir").c_str()), 0);
  ASSERT_EQ(symlink("real", Host("bad").c_str()), 0);
  ASSERT_EQ(symlink("realdir", Host("baddir").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", Host("dangling").c_str()), 0);
  // lchown changes the owner of the link and not of its target, so "bad" and "good" lead to the
  // same file and differ only in who owns the link.
  ASSERT_EQ(lchown(Host("bad").c_str(), 65534, 65534), 0);
  ASSERT_EQ(lchown(Host("baddir").c_str(), 65534, 65534), 0);

  DirEntry entry;
  // The name comes from the link as spelled on disk, the size from the file it leads to: "12345"
  // is five bytes.
  ASSERT_TRUE(GetEntry("T:/GOOD", entry));
  EXPECT_EQ(entry.Name, "good");
  EXPECT_EQ(entry.Size, 5u);
  EXPECT_TRUE(GetEntry("T:/gooddir/inner", entry));
  EXPECT_TRUE(FailedWith(GetEntry("T:/bad", entry), ErrorFileNotFound));
  EXPECT_TRUE(FailedWith(GetEntry("T:/dangling", entry), ErrorFileNotFound));
  // A link that is not followed acts like a missing name: ErrorFileNotFound as the last part of a
  // path, ErrorPathNotFound before it.
  EXPECT_TRUE(FailedWith(GetEntry("T:/baddir/inner", entry), ErrorPathNotFound));
  File file;
  EXPECT_EQ(OpenError(file, "T:/good", AccessRead, ShareRead, Disposition::OpenExisting),
            ErrorSuccess);
  file.Close();
  EXPECT_EQ(OpenError(file, "T:/bad", AccessRead, ShareRead, Disposition::OpenExisting),
            ErrorFileNotFound);
  EXPECT_EQ(OpenError(file, "T:/baddir/inner", AccessRead, ShareRead, Disposition::OpenExisting),
            ErrorPathNotFound);
  std::vector<DirEntry> entries;
  EXPECT_TRUE(FailedWith(ListDirectory("T:/baddir", entries), ErrorFileNotFound));
  EXPECT_EQ(ListedNames("T:/"), (std::vector<std::string>{"good", "gooddir", "real", "realdir"}));
}

TEST_F(FileSystemTest, AFifoIsAbsentAndOpeningItDoesNotBlock) {
  // A plain open of a FIFO for reading waits until a writer comes. None comes here, so a blocking
  // open would hang the test and not merely fail it.
  ASSERT_EQ(mkfifo(Host("pipe").c_str(), 0666), 0);
  ASSERT_EQ(symlink("pipe", Host("pipelink").c_str()), 0);
  for (const char* path : {"T:/pipe", "T:/pipelink"}) {
    DirEntry entry;
    EXPECT_TRUE(FailedWith(GetEntry(path, entry), ErrorFileNotFound)) << path;
    File file;
    EXPECT_EQ(OpenError(file, path, AccessRead, ShareRead, Disposition::OpenExisting),
              ErrorFileNotFound)
        << path;
    // The FIFO counts as absent, yet its name is taken on disk, so the dispositions that create
    // cannot succeed. Which error they leave is not fixed here.
    EXPECT_NE(OpenError(file, path, AccessWrite, ShareNone, Disposition::OpenAlways),
              ErrorSuccess)
        << path;
    EXPECT_NE(OpenError(file, path, AccessWrite, ShareNone, Disposition::CreateAlways),
              ErrorSuccess)
        << path;
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(ListedNames("T:/"), std::vector<std::string>{});
}

// --- Renaming ---

TEST_F(FileSystemTest, MoveFileRefusesTakenAndMissingNames) {
  MakeFile("a", "A");
  MakeFile("b", "B");
  MakeFile("Upper", "U");
  MakeDir("d1");
  MakeDir("d2");
  // The rename call of the system would replace an existing file or an empty directory such as
  // "d2" without complaint, so these refusals depend on a check of the target, made in any case:
  // "T:/upper" is taken by "Upper".
  struct Case {
    const char* from;
    const char* to;
    long error;
  } cases[] = {
      {"T:/a", "T:/b", ErrorAlreadyExists},
      {"T:/a", "T:/upper", ErrorAlreadyExists},
      {"T:/a", "T:/D1", ErrorAlreadyExists},
      {"T:/d1", "T:/d2", ErrorAlreadyExists},
      {"T:/d1", "T:/B", ErrorAlreadyExists},
      {"T:/missing", "T:/x", ErrorFileNotFound},
      {"T:/nodir/a", "T:/x", ErrorPathNotFound},
      {"T:/a", "T:/nodir/x", ErrorPathNotFound},
      {"T:/", "T:/x", ErrorAccessDenied},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(FailedWith(MoveFile(c.from, c.to), c.error)) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(Content("a"), "A");
  EXPECT_EQ(Content("b"), "B");
  EXPECT_EQ(Content("Upper"), "U");
}

TEST_F(FileSystemTest, MoveFileRenamesFilesAndDirectories) {
  MakeFile("a", "A");
  MakeFile("Upper", "U");
  MakeDir("SubDir");
  MakeDir("d1");
  MakeFile("d1/inside", "I");
  ASSERT_TRUE(MoveFile("T:/A", "T:/subdir/Moved"));
  EXPECT_FALSE(Exists("a"));
  EXPECT_EQ(Content("SubDir/Moved"), "A");
  ASSERT_TRUE(MoveFile("T:/d1", "T:/subdir/D2"));
  EXPECT_EQ(Content("SubDir/D2/inside"), "I");
  // A change of case only renames the file onto itself.
  ASSERT_TRUE(MoveFile("T:/upper", "T:/UPPER"));
  // The new name matches the old file in another case, but that match is the source itself and
  // must not be refused as taken. Both spellings are checked to show that one file was renamed and
  // no second one made.
  EXPECT_TRUE(Exists("UPPER"));
  EXPECT_FALSE(Exists("Upper"));
}

// Removes a directory tree made outside /tmp.
class ScopedDirectory {
 public:
  explicit ScopedDirectory(const std::string& parent) {
    std::string pattern = parent + "/vortanTestXXXXXX";
    // mkdtemp writes the chosen name over the X characters, so it needs the writable buffer of the
    // string. On failure the path stays empty, which users must test for.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ScopedDirectory() {
    if (path_.empty()) return;
    // FTW_DEPTH visits the contents before their directory, so that remove finds each directory
    // empty. FTW_PHYS keeps the walk from following links, so a link is removed and its target is
    // not. At most 16 descriptors are held open.
    nftw(path_.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return remove(p); },
         16, FTW_DEPTH | FTW_PHYS);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A path that cannot be examined gives false as well, so the caller checks for an empty path
// first.
bool OnSameDevice(const std::string& a, const std::string& b) {
  struct stat first;
  struct stat second;
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev;
}

TEST_F(FileSystemTest, AFileMovesToAnotherFileSystemByCopyADirectoryDoesNot) {
  ScopedDirectory other("/dev/shm");
  if (other.Path().empty() || OnSameDevice(other.Path(), root_)) {
    GTEST_SKIP() << "no second file system at hand";
  }
  SetEnvironmentDrives("T=" + root_ + ";S=" + other.Path());
  MakeFile("f", "cross");
  // An explicit mode and a time far in the past would not arise by themselves in a newly created
  // file, so finding them at the target shows that the copy carried them over.
  ASSERT_EQ(chmod(Host("f").c_str(), 0604), 0);
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("f").c_str(), times, 0), 0);
  MakeDir("d");
  MakeFile("g", "g");
  // A failed open gives -1, on which close fails too, so the one assertion covers both calls. The
  // capital letter makes the later move to "S:/taken" collide by case on the other drive as well.
  ASSERT_EQ(close(open((other.Path() + "/Taken").c_str(), O_CREAT | O_WRONLY, 0644)), 0);

  ASSERT_TRUE(MoveFile("T:/f", "S:/moved")) << LastError();
  EXPECT_FALSE(Exists("f"));
  struct stat st;
  ASSERT_EQ(stat((other.Path() + "/moved").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_TRUE(FailedWith(MoveFile("T:/d", "S:/d"), ErrorNotSameDevice));
  EXPECT_TRUE(Exists("d"));
  EXPECT_TRUE(FailedWith(MoveFile("T:/g", "S:/taken"), ErrorAlreadyExists));
  EXPECT_TRUE(Exists("g"));
}

// --- Read-only files and directories ---

TEST_F(FileSystemTest, AFileWithoutWriteBitsIsReadOnlyAlsoForRoot) {
  MakeFile("ro", "keep");
  // The system lets root write despite missing write bits, so the refusals below have to come from
  // a look at the mode itself.
  ASSERT_EQ(chmod(Host("ro").c_str(), 0444), 0);
  struct Case {
    unsigned access;
    Disposition mode;
  } refused[] = {
      {AccessWrite, Disposition::OpenExisting},
      {AccessRead | AccessWrite, Disposition::OpenAlways},
      {AccessRead, Disposition::CreateAlways},
      {AccessRead, Disposition::TruncateExisting},
  };
  for (const Case& c : refused) {
    File file;
    // The last two cases ask for reading only, but their dispositions would empty the file, and
    // that needs the right to write.
    EXPECT_EQ(OpenError(file, "T:/ro", c.access, ShareNone, c.mode), ErrorAccessDenied);
  }
  EXPECT_EQ(Content("ro"), "keep");
  EXPECT_TRUE(FailedWith(DeleteFile("T:/ro"), ErrorAccessDenied));
  DirEntry entry;
  ASSERT_TRUE(GetEntry("T:/ro", entry));
  EXPECT_TRUE(entry.IsReadOnly);
  File reader;
  EXPECT_TRUE(reader.Open("T:/ro", AccessRead, ShareRead, Disposition::OpenExisting));
  reader.Close();
  // Read-only protects the content and the file's existence, not its name: the delete above was
  // refused, the rename goes through.
  EXPECT_TRUE(MoveFile("T:/ro", "T:/ro2"));
}

TEST_F(FileSystemTest, DirectoriesAreCreatedRemovedAndNotOpenedAsFiles) {
  MakeDir("full");
  MakeFile("full/file", "");
  MakeFile("plain", "");
  EXPECT_TRUE(FailedWith(CreateDirectory("T:/FULL"), ErrorAlreadyExists));
  EXPECT_TRUE(FailedWith(CreateDirectory("T:/plain"), ErrorAlreadyExists));
  EXPECT_TRUE(FailedWith(CreateDirectory("T:/missing/new"), ErrorPathNotFound));
  EXPECT_TRUE(FailedWith(RemoveDirectory("T:/full"), ErrorDirNotEmpty));
  EXPECT_TRUE(FailedWith(RemoveDirectory("T:/plain"), ErrorPathNotFound));
  EXPECT_TRUE(FailedWith(RemoveDirectory("T:/missing"), ErrorFileNotFound));
  EXPECT_TRUE(FailedWith(DeleteFile("T:/full"), ErrorAccessDenied));
  EXPECT_TRUE(FailedWith(DeleteFile("T:/plain/"), ErrorFileNotFound));
  File file;
  EXPECT_EQ(OpenError(file, "T:/full", AccessRead, ShareRead, Disposition::OpenExisting),
            ErrorAccessDenied);
  EXPECT_EQ(OpenError(file, "T:", AccessRead, ShareRead, Disposition::OpenExisting),
            ErrorAccessDenied);

  // A trailing slash is accepted for a new directory, whereas DeleteFile finds no file under
  // "T:/plain/".
  ASSERT_TRUE(CreateDirectory("T:/empty/"));
  ASSERT_TRUE(RemoveDirectory("T:/EMPTY"));
  EXPECT_FALSE(Exists("empty"));
  ASSERT_TRUE(DeleteFile("T:/full/FILE"));
  ASSERT_TRUE(RemoveDirectory("T:/full"));
  EXPECT_FALSE(Exists("full"));
}

// --- Listings ---

TEST_F(FileSystemTest, ListDirectorySortsAndDescribesEntries) {
  MakeDir("top");
  MakeFile("top/b.txt", "abc");
  MakeDir("top/A");
  MakeFile("top/A/deep", "0123456789");
  MakeFile("top/.hidden", "h");
  MakeFile("top/c", "");
  MakeFile("top/Ro", "r");
  ASSERT_EQ(chmod(Host("top/Ro").c_str(), 0444), 0);
  struct timespec times[2] = {{1200000000, 0}, {1200000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Host("top/b.txt").c_str(), times, 0), 0);

  // After "." and ".." the names follow in byte order, so the dot file comes first and "Ro" stands
  // before "b.txt". A directory has size 0 whatever it holds: the ten bytes of "deep" do not
  // count. A leading dot marks an entry as hidden, except for "." and "..".
  struct Expected {
    const char* name;
    bool directory, hidden, readOnly;
    uint64_t size;
  } expected[] = {
      {".", true, false, false, 0},       {"..", true, false, false, 0},
      {".hidden", false, true, false, 1}, {"A", true, false, false, 0},
      {"Ro", false, false, true, 1},      {"b.txt", false, false, false, 3},
      {"c", false, false, false, 0},
  };
  std::vector<DirEntry> entries;
  ASSERT_TRUE(ListDirectory("T:/TOP/", entries)) << LastError();
  // This has to stop the test on a mismatch, because the loop uses one index for both arrays.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].Name, expected[i].name) << i;
    EXPECT_EQ(entries[i].IsDirectory, expected[i].directory) << expected[i].name;
    EXPECT_EQ(entries[i].IsHidden, expected[i].hidden) << expected[i].name;
    EXPECT_EQ(entries[i].IsReadOnly, expected[i].readOnly) << expected[i].name;
    EXPECT_EQ(entries[i].Size, expected[i].size) << expected[i].name;
  }
  EXPECT_EQ(entries[5].ModifiedTime, 1200000000);

  EXPECT_EQ(ListedNames("T:/"), std::vector<std::string>{"top"});
  EXPECT_EQ(ListedNames("T:/top/a"), (std::vector<std::string>{".", "..", "deep"}));
  // The same directory that is bare as the root of T: shows "." and ".." when reached through C:,
  // where it is an ordinary directory.
  EXPECT_EQ(ListedNames(temp_.DrivePath() + "/drive"), (std::vector<std::string>{".", "..", "top"}));
}

TEST_F(FileSystemTest, ListDirectoryFailsForWhatIsNoDirectory) {
  MakeDir("dir");
  MakeFile("file", "");
  struct Case {
    const char* path;
    long error;
  } cases[] = {
      {"T:/missing", ErrorFileNotFound},
      {"T:/missing/dir", ErrorPathNotFound},
      {"T:/file", ErrorPathNotFound},
      {"Q:/", ErrorPathNotFound},
      {"dir", ErrorPathNotFound},
  };
  for (const Case& c : cases) {
    // The list starts with one entry, so finding it empty afterwards shows that the failed call
    // cleared it and leaves no old entries to be taken for a result.
    std::vector<DirEntry> entries(1);
    EXPECT_TRUE(FailedWith(ListDirectory(c.path, entries), c.error)) << c.path;
    EXPECT_TRUE(entries.empty()) << c.path;
  }
}

}  // namespace
