// The listing's date text and line forms.

#include "ftp/listing.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

// Builds the time stamp from local calendar parts, so the expected texts hold in whatever time
// zone the test runs. tm_year counts from 1900 and tm_mon from 0, so March 2026 is stored as 126
// and 2. With tm_isdst at -1, mktime works out by itself whether summer time applies.
std::int64_t LocalSeconds(int year, int month, int day, int hour, int minute) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return static_cast<std::int64_t>(mktime(&t));
}

// As ls dates its lines: the time within the six months before now (half of 365.2425 days,
// 15778476 s) or up to an hour after it, the year otherwise, whatever the calendar year.
TEST(FormatListDate, TimeWithinSixMonthsElseTheYear) {
  const std::int64_t now = LocalSeconds(2027, 1, 3, 12, 0);
  const std::int64_t sixMonths = 15778476;
  const struct {
    std::int64_t when;
    const char* text;
  } cases[] = {
      {LocalSeconds(2027, 1, 3, 9, 5), "Jan  3 09:05"},     // today
      {LocalSeconds(2026, 12, 31, 23, 59), "Dec 31 23:59"},  // last year, days ago
      {LocalSeconds(2026, 10, 9, 0, 7), "Oct  9 00:07"},     // last year, months ago
      {LocalSeconds(2026, 6, 1, 8, 0), "Jun  1  2026"},      // more than six months ago
      {LocalSeconds(2003, 3, 17, 12, 0), "Mar 17  2003"},
      {LocalSeconds(2027, 6, 1, 8, 0), "Jun  1  2027"},      // months ahead: the year
      {LocalSeconds(2027, 1, 3, 12, 59), "Jan  3 12:59"},    // less than an hour ahead
      {LocalSeconds(2027, 1, 3, 13, 0), "Jan  3  2027"},     // an hour ahead
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ftp::FormatListDate(c.when, now), c.text) << c.text;
  }
  // The edges themselves: exactly six months ago is old, one second later recent.
  EXPECT_EQ(ftp::FormatListDate(now - sixMonths, now).substr(6), "  2026");
  EXPECT_EQ(ftp::FormatListDate(now - sixMonths + 1, now)[9], ':');
}

TEST(ListingLines, FileDirectoryLinkAndVirtualPath) {
  platform::DirEntry file;
  file.Name = "readme.txt";
  file.Size = 5000000000ull;  // beyond 32 bits
  file.ModifiedTime = LocalSeconds(2026, 3, 7, 9, 5);
  platform::DirEntry directory;
  directory.Name = "pub";
  directory.IsDirectory = true;
  directory.ModifiedTime = LocalSeconds(2003, 3, 17, 12, 0);
  const std::string mask = "rw-rw-rw-";
  const std::int64_t now = LocalSeconds(2026, 6, 1, 0, 0);
  EXPECT_EQ(ftp::EntryLine(file, mask, now),
            "-rw-rw-rw-   1 group    user     5000000000 Mar  7 09:05 readme.txt");
  EXPECT_EQ(ftp::EntryLine(directory, mask, now),
            "drwxrwxrwx   1 group    user     0 Mar 17  2003 pub");
  EXPECT_EQ(ftp::LinkLine("docs", mask),
            "lrw-rw-rw-   1 group    user     0 Jan  1  1980 docs -> ");
  EXPECT_EQ(ftp::VirtualPathLine("vp", "Jan  1  1980 ", "r--r--r--"),
            "dr-xr-xr-x   1 group    user     0 Jan  1  1980 vp");
  EXPECT_EQ(ftp::EntryLine(file, "r--r--r--", now),
            "-r--r--r--   1 group    user     5000000000 Mar  7 09:05 readme.txt");
}

// An 'x' is put in where a triple has 'r' and its third place is '-': "rw-r-----" becomes
// "rwxr-x---". Triples without 'r' stay as they are, and so does a third place already taken by
// 'x', 'S', 's' or 't'.
TEST(ListingLines, ADirectoryMayBeSearchedWhereverItMayBeRead) {
  const struct {
    const char* mask;
    const char* directory;
  } cases[] = {
      {"rw-rw-rw-", "rwxrwxrwx"}, {"r--r--r--", "r-xr-xr-x"}, {"rw-r-----", "rwxr-x---"},
      {"-w--w--w-", "-w--w--w-"}, {"---------", "---------"}, {"rwxr-xr-x", "rwxr-xr-x"},
      {"r-Sr-sr-t", "r-Sr-sr-t"}, {"rw-------", "rwx------"}, {"--x--x--x", "--x--x--x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ftp::DirectoryMask(c.mask), c.directory) << c.mask;
  }
}

}  // namespace
