#pragma once
// Directory listings over the data connection: the listing thread and the text of its lines.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "runtime/session.h"

namespace ftp {

// 'Mar  7 09:05' for a time within the six months before `nowSeconds` (or less than an hour
// after it), 'Mar 17  2003' otherwise, as ls dates its lines; both from the local calendar
// time of `unixSeconds`. Clients that read the listing take a time without a year as within
// the past six months.
std::string FormatListDate(std::int64_t unixSeconds, std::int64_t nowSeconds);

// The mask of a directory's line: each triple that may read ('r' first) may also search, so
// "rw-rw-rw-" gives "rwxrwxrwx" and "r--r--r--" gives "r-xr-xr-x". Clients that copy modes
// would otherwise make directories that cannot be entered. A letter already in the third
// place of a triple stays.
std::string DirectoryMask(const std::string& mask);

// LIST lines without CR LF; `mask` is the options' ListingMask, made a directory's mask for
// directories and virtual paths.
std::string EntryLine(const platform::DirEntry& entry, const std::string& mask,
                      std::int64_t nowSeconds);
std::string LinkLine(const std::string& name, const std::string& mask);
// `datePart` is "Jan  1  1980 " or a date text followed by one blank.
std::string VirtualPathLine(const std::string& name, const std::string& datePart,
                            const std::string& mask);

// The LIST lines (without CR LF) of a directory (`isDirectory`: its entries, links and
// virtual paths) or of one file, for STAT with a path; false when it cannot be read.
bool ListingLines(runtime::Session& s, const std::string& path, bool isDirectory,
                  std::vector<std::string>& lines);

// LIST's and NLST's thread body: ListPattern, ListsDirectory and NamesOnly say what to list.
void ListThread(runtime::Session& s);

}  // namespace ftp
