/*
 * Checks how ftp::ResolvePath turns a client's path into a result code, a real path and a virtual
 * path, for a user locked into a start path and for one who is not. The fixture builds a directory
 * tree, maps drives F: and G: onto it, and gives the server virtual paths, links and rights that
 * the session then reaches through its pointers. Table tests resolve without commit, starting
 * afresh for each row. The CWD tests commit and carry RealDir, VirtualDir and LevelStack from one
 * step to the next, so there the order of the rows matters.
 */
#include "ftp/path_resolver.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "model/dir_rights.h"
#include "model/link_entries.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "runtime/server.h"
#include "tests/support/temp_dir.h"

namespace {

using ftp::ResolvedDirectory;
using ftp::ResolvedFile;
using ftp::ResolvedMissing;
using ftp::ResolvedOutside;
using ftp::ResolvedUnlistable;
using model::RightInherit;
using model::RightList;

// Drive F: holds the start path F:/ftp and what lies beside it; drive G: holds what the
// virtual paths lead to.
//   F:/ftp/{a/, b/c/, Docs/, empty/, readme.txt}   F:/secret/   F:/ftpold/x/
//   G:/pub/{docs/, readme.txt}
class PathResolver : public testing::Test {
 protected:
  PathResolver()
      : registry_(dir_.Path() + "/registry.db"), server_(dir_.DrivePath(), registry_) {}

  void SetUp() override {
    ASSERT_FALSE(dir_.Path().empty());
    // Parents stand before their children, because mkdir makes one level at a time.
    for (const char* d : {"f", "f/ftp", "f/ftp/a", "f/ftp/b", "f/ftp/b/c", "f/ftp/Docs",
                          "f/ftp/empty", "f/secret", "f/ftpold", "f/ftpold/x", "g", "g/pub",
                          "g/pub/docs"}) {
      // A failed ASSERT inside a helper leaves that helper but not SetUp, so the loop goes on to
      // the next directory.
      MakeDir(d);
    }
    dir_.WriteFile("f/ftp/readme.txt", "r");
    dir_.WriteFile("g/pub/readme.txt", "p");
    // Gives a text such as "F=<dir>/f;G=<dir>/g". The variable has to be set before
    // ReloadDriveMap, or the reload would not see the new drives.
    std::string drives = "F=" + dir_.Path() + "/f;G=" + dir_.Path() + "/g";
    setenv("VORTAN_DRIVES", drives.c_str(), 1);
    platform::ReloadDriveMap();

    VirtPath("F:/ftp", "pub", "G:/pub");
    VirtPath("F:/ftp", "off", "G:/pub", false);
    VirtPath("F:/ftp", "gone", "G:/missing");  // passed over: the link "gone" is used
    VirtPath("F:/ftp", "docs", "G:/pub");      // hidden by the real directory Docs
    Link("F:/ftp", "gone", "F:/ftp/b");
    Link("F:/ftp", "readme.txt", "F:/ftp/b");  // hidden by the real file
    Link("F:/ftp/a", "up", "F:/ftp/b/c");
    Link("F:/ftp", "top", "F:/ftp");
    Link("F:/ftp", "caps", "F:/FTP/B");
    Link("F:/ftp", "dead", "F:/ftp/b", false);
    // These three targets lie outside F:/ftp in different ways: a plain sibling, a sibling whose
    // name begins with the same letters (F:/ftpold), and a path that starts below F:/ftp but
    // climbs out with "..". A bare comparison of text prefixes would let the last two pass.
    Link("F:/ftp", "out", "F:/secret");
    Link("F:/ftp", "old", "F:/ftpold/x");
    Link("F:/ftp", "sneak", "F:/ftp/../secret");
    Link("F:/ftp/b", "far", "G:/pub");
    Link("G:/pub", "back", "F:/ftp/b");
    // Leads to a directory that is also reachable as pub/docs. As a link target it is judged by
    // its real path, which is not below F:/ftp, so a locked user is refused here and admitted
    // there.
    Link("G:/pub", "esc", "G:/pub/docs");

    std::int32_t position = 0;
    user_ = server_.AddUser("alice", position);
    ASSERT_NE(user_, nullptr);
    // The two inheriting grants cover what lies below them. The zero grants that follow take the
    // List right away again from one directory and one file, which the commit tests then use as
    // refused targets.
    Grant("F:/ftp", RightList | RightInherit);
    Grant("G:/pub", RightList | RightInherit);
    Grant("F:/ftp/empty", 0);
    Grant("F:/ftp/readme.txt", 0);

    session_.Server = &server_;
    session_.User = user_;
    LockIn("F:/ftp");
  }

  void TearDown() override {
    // The map is reloaded after the variable is gone, so that this test's drives do not carry over
    // into the next test of the same process.
    unsetenv("VORTAN_DRIVES");
    platform::ReloadDriveMap();
  }

  void MakeDir(const std::string& relative) {
    ASSERT_EQ(mkdir((dir_.Path() + "/" + relative).c_str(), 0755), 0) << relative;
  }
  void VirtPath(const std::string& at, const std::string& name, const std::string& to,
                bool active = true) {
    ASSERT_GE(server_.VirtPaths.Insert(at, model::VirtPathNode{name, to, active}), 0);
  }
  void Link(const std::string& at, const std::string& name, const std::string& to,
            bool active = true) {
    ASSERT_GE(server_.Links.Insert(at, model::LinkNode{name, to, active}), 0);
  }
  void Grant(const std::string& path, model::RightsValue rights) {
    ASSERT_GE(user_->DirAccess.Insert(path, rights), 0);
  }

  // As a login does: the user stands at the root.
  void LockIn(const std::string& startPath) {
    // For a locked user the virtual path is relative to the start path, and the root is the empty
    // string, not "/".
    session_.Locked = true;
    session_.StartPath = startPath;
    session_.RealDir = startPath;
    session_.VirtualDir = "";
    session_.LevelStack.clear();
  }
  void Unlock() {
    // An unlocked user's virtual path is in drive form, so it begins as the start path itself.
    // RealDir is left alone and is right only because LockIn has set it before.
    session_.Locked = false;
    session_.VirtualDir = session_.StartPath;
  }

  // As CWD does: a directory granted becomes the current one.
  int Cwd(const std::string& path) {
    std::string real;
    std::string virt;
    // With commit set, ResolvePath updates LevelStack itself, while RealDir and VirtualDir are
    // left to the caller. They are stored here for a granted directory and kept for other results,
    // a file included.
    int result = ftp::ResolvePath(session_, path, real, virt, true);
    if (result == ResolvedDirectory) {
      session_.RealDir = real;
      session_.VirtualDir = virt;
    }
    return result;
  }

  // A table row: from the root the user enters `from` with CWD ("" stays at the root), then
  // `path` is resolved without commit.
  struct Case {
    // When a name is missing, `real` ends at the first missing name and `virt` at the directory
    // where it was looked for: "b/new/x/y" gives F:/ftp/b/new and "/b". onlyLastMissing is true if
    // nothing follows that name, so "b/new/" sets it and "new/." does not.
    const char* from;
    const char* path;
    int result;
    const char* real;
    const char* virt;
    bool onlyLastMissing;
  };

  // Undoes the CWD of the row before, which keeps the rows independent of one another.
  void ToRoot() {
    session_.RealDir = session_.StartPath;
    session_.VirtualDir = session_.Locked ? "" : session_.StartPath;
    session_.LevelStack.clear();
  }

  void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("from \"") + c.from + "\" resolve \"" + c.path + "\"");
      ToRoot();
      if (*c.from) {
        // A failure here leaves ExpectCases, so the remaining rows are not run.
        ASSERT_EQ(Cwd(c.from), ResolvedDirectory);
      }
      std::vector<std::string> stackBefore = session_.LevelStack;
      // The outputs start with values no row expects, and the flag with the opposite of the
      // expected one. A path on which ResolvePath forgets to write an output therefore fails,
      // refusals included.
      std::string real = "stale";
      std::string virt = "stale";
      bool onlyLastMissing = !c.onlyLastMissing;
      EXPECT_EQ(ftp::ResolvePath(session_, c.path, real, virt, false, onlyLastMissing),
                c.result);
      EXPECT_EQ(real, c.real);
      EXPECT_EQ(virt, c.virt);
      EXPECT_EQ(onlyLastMissing, c.onlyLastMissing);
      EXPECT_EQ(session_.LevelStack, stackBefore);  // only a commit changes it
    }
  }

  // A CWD and the current directory and level records it leaves.
  struct CwdStep {
    const char* path;
    int result;
    const char* realDir;
    const char* virtualDir;
    std::vector<std::string> levels;
  };

  void ExpectCwdSteps(const std::vector<CwdStep>& steps) {
    // There is no reset between steps: a refused step must leave the state that the step before it
    // produced.
    for (const CwdStep& step : steps) {
      SCOPED_TRACE(std::string("CWD \"") + step.path + "\"");
      EXPECT_EQ(Cwd(step.path), step.result);
      EXPECT_EQ(session_.RealDir, step.realDir);
      EXPECT_EQ(session_.VirtualDir, step.virtualDir);
      EXPECT_EQ(session_.LevelStack, step.levels);
    }
  }

  // Declaration order matters: registry_ and server_ are built from paths that dir_ supplies, so
  // dir_ has to come first. session_ points to server_ and user_ and is destroyed before them.
  testing_support::TempDir dir_;
  platform::RegistryStore registry_;
  runtime::Server server_;
  model::UserNode* user_ = nullptr;
  runtime::Session session_;
};

// From /b/c, "../../../secret" climbs to b, then to the root, and the third ".." stays there. The
// name is then looked for below F:/ftp, so the result is a missing F:/ftp/secret and not the real
// F:/secret.
TEST_F(PathResolver, LockedUserStaysInsideTheStartPath) {
  // A virtual path keeps its place in the client's tree: ".." from pub returns to F:/ftp. A link
  // replaces the place instead: a/up shows as /b/c, and ".." from there leads to /b, not /a. A
  // real directory wins over a virtual path of the same name in other letter case, so "docs" is
  // F:/ftp/docs and not G:/pub.
  ExpectCases({
      // The root and the current directory.
      {"", "", ResolvedDirectory, "F:/ftp", "", false},
      {"", ".", ResolvedDirectory, "F:/ftp", "", false},
      {"", "/", ResolvedDirectory, "F:/ftp", "", false},
      {"", "\\", ResolvedDirectory, "F:/ftp", "", false},
      {"", "//", ResolvedDirectory, "F:/ftp", "", false},
      {"/b/c", "/", ResolvedDirectory, "F:/ftp", "", false},
      {"/b/c", "", ResolvedDirectory, "F:/ftp/b/c", "/b/c", false},
      // Climbing stops at the root.
      {"", "..", ResolvedDirectory, "F:/ftp", "", false},
      {"", "../../etc/passwd", ResolvedMissing, "F:/ftp/etc", "", false},
      {"", "../b", ResolvedDirectory, "F:/ftp/b", "/b", false},
      {"/b/c", "../..", ResolvedDirectory, "F:/ftp", "", false},
      {"/b/c", "../../../secret", ResolvedMissing, "F:/ftp/secret", "", true},
      // Absolute and relative, separators and letter case.
      {"", "b/c", ResolvedDirectory, "F:/ftp/b/c", "/b/c", false},
      {"", "b\\c", ResolvedDirectory, "F:/ftp/b/c", "/b/c", false},
      {"", "b//./c/", ResolvedDirectory, "F:/ftp/b/c", "/b/c", false},
      {"", "B/C", ResolvedDirectory, "F:/ftp/B/C", "/B/C", false},
      {"/b", "c", ResolvedDirectory, "F:/ftp/b/c", "/b/c", false},
      {"/b", "/a", ResolvedDirectory, "F:/ftp/a", "/a", false},
      {"", "empty", ResolvedDirectory, "F:/ftp/empty", "/empty", false},
      // Files: the virtual path stays at the directory; nothing may follow a file.
      {"", "readme.txt", ResolvedFile, "F:/ftp/readme.txt", "", false},
      {"", "README.TXT/", ResolvedFile, "F:/ftp/README.TXT", "", false},
      {"", "readme.txt/x", ResolvedMissing, "F:/ftp/readme.txt", "", false},
      {"", "readme.txt/..", ResolvedMissing, "F:/ftp/readme.txt", "", false},
      {"", "readme.txt/.", ResolvedMissing, "F:/ftp/readme.txt", "", false},
      // Missing: only a missing last name may be created.
      {"", "new", ResolvedMissing, "F:/ftp/new", "", true},
      {"", "b/new/", ResolvedMissing, "F:/ftp/b/new", "/b", true},
      {"", "new/x", ResolvedMissing, "F:/ftp/new", "", false},
      {"", "new/.", ResolvedMissing, "F:/ftp/new", "", false},
      {"", "new/..", ResolvedMissing, "F:/ftp/new", "", false},
      {"", "b/new/x/y", ResolvedMissing, "F:/ftp/b/new", "/b", false},
      // Virtual paths: the client's spelling is shown.
      {"", "pub", ResolvedDirectory, "G:/pub", "/pub", false},
      {"", "PUB/docs", ResolvedDirectory, "G:/pub/docs", "/PUB/docs", false},
      {"", "pub/readme.txt", ResolvedFile, "G:/pub/readme.txt", "/pub", false},
      {"", "pub/new/x", ResolvedMissing, "G:/pub/new", "/pub", false},
      {"", "pub/..", ResolvedDirectory, "F:/ftp", "", false},
      {"", "pub/docs/../../b", ResolvedDirectory, "F:/ftp/b", "/b", false},
      {"/pub/docs", "..", ResolvedDirectory, "G:/pub", "/pub", false},
      {"/pub/docs", "../..", ResolvedDirectory, "F:/ftp", "", false},
      {"/pub/docs", "../../pub/..", ResolvedDirectory, "F:/ftp", "", false},
      {"/pub/docs", "x", ResolvedMissing, "G:/pub/docs/x", "/pub/docs", true},
      {"", "off", ResolvedMissing, "F:/ftp/off", "", true},
      {"", "docs", ResolvedDirectory, "F:/ftp/docs", "/docs", false},
      // Links.
      {"", "gone", ResolvedDirectory, "F:/ftp/b", "/b", false},
      {"", "a/up", ResolvedDirectory, "F:/ftp/b/c", "/b/c", false},
      {"", "A/UP", ResolvedDirectory, "F:/ftp/b/c", "/b/c", false},
      {"", "a/up/..", ResolvedDirectory, "F:/ftp/b", "/b", false},
      {"/a/up", "..", ResolvedDirectory, "F:/ftp/b", "/b", false},
      {"/a/up", "../..", ResolvedDirectory, "F:/ftp", "", false},
      {"", "top", ResolvedDirectory, "F:/ftp", "", false},
      {"", "caps", ResolvedDirectory, "F:/FTP/B", "/B", false},
      {"", "pub/back", ResolvedDirectory, "F:/ftp/b", "/b", false},
      {"", "dead", ResolvedMissing, "F:/ftp/dead", "", true},
      // Links that leave the start path stop where the walk stood.
      {"", "out", ResolvedOutside, "F:/ftp", "", false},
      {"", "out/x", ResolvedOutside, "F:/ftp", "", false},
      {"", "old", ResolvedOutside, "F:/ftp", "", false},
      {"", "sneak", ResolvedOutside, "F:/ftp", "", false},
      {"", "b/far", ResolvedOutside, "F:/ftp/b", "/b", false},
      {"", "pub/esc", ResolvedOutside, "G:/pub", "/pub", false},
  });
}

// Without the lock, climbing stops at the drive and not at the start path, and a leading separator
// means the root of the drive. The virtual path pub shows as F:/ftp/pub, so ".." goes back to
// F:/ftp. The link b/far moves both paths to G:/pub, so ".." from it ends at G:.
TEST_F(PathResolver, UnlockedUserWalksTheDrivesInDriveForm) {
  Unlock();
  ExpectCases({
      {"", "", ResolvedDirectory, "F:/ftp", "F:/ftp", false},
      {"", "/", ResolvedDirectory, "F:", "F:", false},
      {"", "..", ResolvedDirectory, "F:", "F:", false},
      {"", "../../..", ResolvedDirectory, "F:", "F:", false},
      {"", "../secret", ResolvedDirectory, "F:/secret", "F:/secret", false},
      {"", "/ftp/b", ResolvedDirectory, "F:/ftp/b", "F:/ftp/b", false},
      {"", "\\FTP\\readme.txt", ResolvedFile, "F:/FTP/readme.txt", "F:/FTP", false},
      {"", "pub", ResolvedDirectory, "G:/pub", "F:/ftp/pub", false},
      {"", "pub/..", ResolvedDirectory, "F:/ftp", "F:/ftp", false},
      {"", "out", ResolvedDirectory, "F:/secret", "F:/secret", false},
      {"", "sneak", ResolvedDirectory, "F:/secret", "F:/secret", false},
      {"", "b/far", ResolvedDirectory, "G:/pub", "G:/pub", false},
      {"", "b/far/..", ResolvedDirectory, "G:", "G:", false},
      {"", "missing/x", ResolvedMissing, "F:/ftp/missing", "F:/ftp", false},
  });
}

TEST_F(PathResolver, StartPathAtADriveRootJoinsWithADoubledSeparator) {
  Link("F:", "deep", "F:/ftp/b/c");
  Link("F:", "home", "F:/");
  Link("F:", "away", "G:/pub");
  // The rights still belong to F:/ftp, which does not matter here, because rows resolved without
  // commit do not ask for the List right.
  LockIn("F:/");
  ExpectCases({
      {"", "/", ResolvedDirectory, "F:/", "", false},
      {"", "ftp/b", ResolvedDirectory, "F://ftp/b", "/ftp/b", false},
      {"", "ftp/b/../..", ResolvedDirectory, "F:/", "", false},
      {"", "deep", ResolvedDirectory, "F:/ftp/b/c", "/ftp/b/c", false},
      {"", "home", ResolvedDirectory, "F:", "", false},
      {"", "away", ResolvedOutside, "F:/", "", false},
  });
}

// ---- commit: the List right and the level records ----

TEST_F(PathResolver, CommitRecordsHowToClimbBackOut) {
  // A record is added per name entered: "" for an ordinary directory, or the real directory to
  // return to when a virtual path was entered. So pub/docs leaves {"F:/ftp", ""}. The first ".."
  // takes off "" and drops the last name, and the second takes off "F:/ftp" and goes back there
  // from G:/pub.
  ExpectCwdSteps({
      {"pub/docs", ResolvedDirectory, "G:/pub/docs", "/pub/docs", {"F:/ftp", ""}},
      {"..", ResolvedDirectory, "G:/pub", "/pub", {"F:/ftp"}},
      {"..", ResolvedDirectory, "F:/ftp", "", {}},
      {"..", ResolvedDirectory, "F:/ftp", "", {}},
      {"pub/docs", ResolvedDirectory, "G:/pub/docs", "/pub/docs", {"F:/ftp", ""}},
      {"../../pub/..", ResolvedDirectory, "F:/ftp", "", {}},
      // A leading '/' starts at the root but keeps what was recorded below it.
      {"pub", ResolvedDirectory, "G:/pub", "/pub", {"F:/ftp"}},
      {"/b", ResolvedDirectory, "F:/ftp/b", "/b", {"F:/ftp", ""}},
      {"..", ResolvedDirectory, "F:/ftp", "", {"F:/ftp"}},
      {"/", ResolvedDirectory, "F:/ftp", "", {}},
  });
}

// A link's target is not reached level by level from the root, so older records would lead ".." to
// the wrong place. With the stack empty, ".." drops the last name of the real path: F:/ftp/b/c
// becomes F:/ftp/b. The refused "far" leaves the session where it stood.
TEST_F(PathResolver, CommitThroughALinkDropsEveryLevelRecord) {
  ExpectCwdSteps({
      {"pub/docs", ResolvedDirectory, "G:/pub/docs", "/pub/docs", {"F:/ftp", ""}},
      {"/a/up", ResolvedDirectory, "F:/ftp/b/c", "/b/c", {}},
      {"..", ResolvedDirectory, "F:/ftp/b", "/b", {}},
      {"far", ResolvedOutside, "F:/ftp/b", "/b", {}},
      {"..", ResolvedDirectory, "F:/ftp", "", {}},
  });
}

TEST_F(PathResolver, CommitAsksForTheListRightExceptAtTheRootGivenAsSlash) {
  // The first step leaves {""}, and the later ones must not change it, although their walks pass
  // through names of their own. /pub/readme.txt has the List right by inheritance and resolves as
  // a file, but a file does not become the current directory.
  ExpectCwdSteps({
      {"b", ResolvedDirectory, "F:/ftp/b", "/b", {""}},
      {"/empty", ResolvedUnlistable, "F:/ftp/b", "/b", {""}},
      {"/pub/readme.txt", ResolvedFile, "F:/ftp/b", "/b", {""}},
      {"/readme.txt", ResolvedUnlistable, "F:/ftp/b", "/b", {""}},
      {"/missing", ResolvedMissing, "F:/ftp/b", "/b", {""}},
  });
  // Without any right: "/" alone still enters the root and empties the records; "//" is an
  // ordinary walk and is refused.
  user_->DirAccess.Clear();
  // The session still stands in /b from the steps above, with its one record, so a refused ".."
  // can be told apart from one that went through.
  ExpectCwdSteps({
      {"//", ResolvedUnlistable, "F:/ftp/b", "/b", {""}},
      {"..", ResolvedUnlistable, "F:/ftp/b", "/b", {""}},
      {"\\", ResolvedDirectory, "F:/ftp", "", {}},
  });
}

// The caller gets the paths of the refused target, not of the current directory. The strings are
// reused on purpose: the second call must replace "/empty" with "", since a file's virtual path
// stays at its directory.
TEST_F(PathResolver, CommitReportsThePathsOfARefusedTarget) {
  std::string real;
  std::string virt;
  EXPECT_EQ(ftp::ResolvePath(session_, "empty", real, virt, true), ResolvedUnlistable);
  EXPECT_EQ(real, "F:/ftp/empty");
  EXPECT_EQ(virt, "/empty");
  EXPECT_EQ(ftp::ResolvePath(session_, "readme.txt", real, virt, true), ResolvedUnlistable);
  EXPECT_EQ(real, "F:/ftp/readme.txt");
  EXPECT_EQ(virt, "");
}

// A directory that exists but cannot be read. Root reads everything, so the walk runs in a
// child that has given up root.
TEST_F(PathResolver, ADirectoryThatCannotBeListedEndsTheWalk) {
  MakeDir("f/ftp/sealed");
  // Mode 0 leaves the directory visible from its parent but bars reading it, so the walk has to
  // stop at "sealed" before it looks for "x".
  ASSERT_EQ(chmod((dir_.Path() + "/f/ftp/sealed").c_str(), 0), 0);
  // Once the child runs under another user id, it still has to pass through the temporary
  // directory to reach the tree.
  ASSERT_EQ(chmod(dir_.Path().c_str(), 0755), 0);
  // EXPECT_EXIT runs the block in a child process, so giving up root there does not touch the
  // other tests. The group goes first, because after setuid the process may no longer change it.
  // _Exit skips destructors and exit handlers, so the child does not clean up what the parent
  // still uses.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
          // Status 2 tells a child that could not give up root from status 1, a wrong result.
          std::fprintf(stderr, "cannot leave root\n");
          std::_Exit(2);
        }
        std::string real;
        std::string virt;
        int result = ftp::ResolvePath(session_, "sealed/x", real, virt, false);
        std::fprintf(stderr, "result %d real %s virtual %s\n", result, real.c_str(),
                     virt.c_str());
        std::_Exit(result == ResolvedUnlistable && real == "F:/ftp/sealed" && virt == "/sealed"
                       ? 0
                       : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
