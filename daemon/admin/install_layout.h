#pragma once
// Where the daemon keeps its main folder (Vortan.ini, logs/) and its registry store, chosen by
// where its executable lies. An installed daemon, its executable in a folder named "sbin"
// (/usr/sbin, /usr/local/sbin), keeps both in /var/lib/vortan: FTP users' folders and the
// programs are no place for settings. Below a staging root (DESTDIR) or an unpacked package
// the same tree is found below that root, so that a staged installation runs on its own data
// and never on the machine's. Any other executable's folder is its own main folder, as a daemon
// run from its build folder has always had.

#include <string>

namespace admin {

struct InstallLayout {
  bool Installed = false;
  std::string MainFolder;  // host path, without a trailing '/'
  std::string Registry;    // host path of the registry store's default; empty unless Installed
};

// `exePath` is the absolute host path of the executable.
InstallLayout LayoutOf(const std::string& exePath);

}  // namespace admin
