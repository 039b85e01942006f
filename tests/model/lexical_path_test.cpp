/*
 * Checks the path functions that work on text alone: tables pair inputs with the normalized
 * result, list inputs that must be refused, and ask whether one path lies inside another. Nothing
 * is created on disk, so each expected answer follows from the characters of the path.
 */
#include "model/lexical_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NormalizeLexicalPath, ResolvesDotsWithinTheDriveAndUnifiesSeparators) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:", "C:"},
      {"C:/", "C:"},
      {"c:\\", "c:"},
      {"C:/ftp/pub", "C:/ftp/pub"},
      {"C:\\ftp\\\\pub\\", "C:/ftp/pub"},
      {"C://ftp//./pub/.", "C:/ftp/pub"},
      {"C:/ftp/../pub", "C:/pub"},
      {"C:/ftp/a/b/../../c", "C:/ftp/c"},
      {"C:/..", "C:"},
      {"C:/../../ftp", "C:/ftp"},
      {"C:ftp/..", "C:"},
      {"C:/ftp/..a/...", "C:/ftp/..a/..."},  // only "." and ".." are special
      {"d:/Ftp/PUB/../X", "d:/Ftp/X"},
  };
  for (const auto& [path, expected] : cases) {
    // A non-empty start shows that a successful call replaces the output instead of appending to
    // it.
    std::string out = "stale";
    EXPECT_TRUE(model::NormalizeLexicalPath(path, out)) << path;
    EXPECT_EQ(out, expected) << path;
  }
}

TEST(NormalizeLexicalPath, RefusesPathsWithoutDrive) {
  // A letter and a colon must open the path, so a drive further along, as in "ftp/C:", does not
  // count.
  for (const std::string path : {"", "C", "/ftp", "1:/ftp", "\\\\server\\share", "ftp/C:"}) {
    std::string out = "stale";
    EXPECT_FALSE(model::NormalizeLexicalPath(path, out)) << path;
    EXPECT_EQ(out, "stale") << path;
  }
}

TEST(IsLexicallyInside, ComparesWholeNamesWithoutLetterCase) {
  struct Case {
    std::string path, root;
    bool inside;
  };
  // "C:/ftpx" begins with the characters of "C:/ftp" but is a sibling, which a plain prefix
  // comparison would miss.
  const Case cases[] = {
      {"C:/ftp", "C:/ftp", true},      {"C:/ftp/a/b", "C:/ftp", true},
      {"c:/FTP/a", "C:/ftp", true},    {"C:/ftpx", "C:/ftp", false},
      {"C:/ft", "C:/ftp", false},      {"C:", "C:/ftp", false},
      {"C:/anything", "C:", true},     {"C:", "c:", true},
      {"D:/ftp", "C:/ftp", false},     {"D:", "C:", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(model::IsLexicallyInside(c.path, c.root), c.inside) << c.path << " in " << c.root;
  }
}

}  // namespace
