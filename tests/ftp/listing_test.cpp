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

// The choice goes by calendar year, not by age: against 2026, Dec 31 23:59 of that year shows its
// time, while Jan 1 2027, one minute later, shows its year.
TEST(FormatListDate, TimeInTheReferenceYearElseTheYear) {
  const struct {
    int year, month, day, hour, minute;
    std::uint16_t reference;
    const char* text;
  } cases[] = {
      {2026, 3, 7, 9, 5, 2026, "Mar  7 09:05"},     {2003, 3, 17, 12, 0, 2026, "Mar 17  2003"},
      {2026, 12, 31, 23, 59, 2026, "Dec 31 23:59"}, {2027, 1, 1, 0, 0, 2026, "Jan  1  2027"},
      {2026, 10, 9, 0, 7, 2026, "Oct  9 00:07"},    {2026, 11, 10, 10, 10, 2025, "Nov 10  2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        ftp::FormatListDate(LocalSeconds(c.year, c.month, c.day, c.hour, c.minute), c.reference),
        c.text)
        << c.text;
  }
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
  EXPECT_EQ(ftp::EntryLine(file, mask, 2026),
            "-rw-rw-rw-   1 group    user     5000000000 Mar  7 09:05 readme.txt");
  EXPECT_EQ(ftp::EntryLine(directory, mask, 2026),
            "drwxrwxrwx   1 group    user     0 Mar 17  2003 pub");
  EXPECT_EQ(ftp::LinkLine("docs", mask),
            "lrw-rw-rw-   1 group    user     0 Jan  1  1980 docs -> ");
  // The date comes in as finished text, and its trailing space is what parts it from the name.
  EXPECT_EQ(ftp::VirtualPathLine("vp", "Jan  1  1980 ", "r--r--r--"),
            "dr-xr-xr-x   1 group    user     0 Jan  1  1980 vp");
  EXPECT_EQ(ftp::EntryLine(file, "r--r--r--", 2026),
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
