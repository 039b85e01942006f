#include "admin/install_layout.h"

namespace admin {

namespace {

constexpr const char kProgramFolder[] = "/sbin";
constexpr const char kDataFolder[] = "/var/lib/vortan";
constexpr const char kRegistryFile[] = "/registry.db";
// The prefixes whose variable data lives in the root's /var, as the file system hierarchy
// places it; any other prefix (/opt/vortan) keeps its own var/ below it.
constexpr const char* kSystemPrefixes[] = {"/usr/local", "/usr"};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

InstallLayout LayoutOf(const std::string& exePath) {
  InstallLayout layout;
  std::string folder = exePath.substr(0, exePath.rfind('/'));
  if (!EndsWith(folder, kProgramFolder)) {
    layout.MainFolder = folder.empty() ? "/" : folder;
    return layout;
  }
  std::string root = folder.substr(0, folder.size() - (sizeof kProgramFolder - 1));
  for (const char* prefix : kSystemPrefixes) {
    if (EndsWith(root, prefix)) {
      root.resize(root.size() - std::string(prefix).size());
      break;
    }
  }
  layout.Installed = true;
  layout.MainFolder = root + kDataFolder;
  layout.Registry = layout.MainFolder + kRegistryFile;
  return layout;
}

}  // namespace admin
