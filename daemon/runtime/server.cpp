/*
 * Settles the main folder while a Server is built and waits for the password hashing thread when
 * it is destroyed. The stored folder wins if it exists as a directory, otherwise the default is
 * taken, and the choice is written back either way.
 */
#include "runtime/server.h"

#include <algorithm>
#include <vector>

#include "model/helpers.h"
#include "platform/errors.h"

namespace runtime {

namespace {

// The stored text up to its first NUL (never beyond the stored size; the value's type is not
// looked at), or empty when there is none.
std::string StoredMainFolder(platform::RegistryStore& registry) {
  platform::RegKey key;
  if (registry.OpenKey(kMainFolderKey, key) != platform::ErrorSuccess) return {};
  std::uint32_t size = 0;
  if (registry.QueryValue(key, kMainFolderValue, nullptr, nullptr, &size) !=
      platform::ErrorSuccess) {
    return {};
  }
  // At least one byte, so that data() is a real buffer even for a stored size of 0.
  std::vector<std::uint8_t> data(std::max<std::uint32_t>(size, 1));
  if (registry.QueryValue(key, kMainFolderValue, nullptr, data.data(), &size) !=
      platform::ErrorSuccess) {
    return {};
  }
  // The second query may have changed size, so the end is held within the buffer.
  auto end = data.begin() + std::min<std::size_t>(size, data.size());
  return std::string(data.begin(), std::find(data.begin(), end, 0));
}

void WriteMainFolder(platform::RegistryStore& registry, const std::string& folder) {
  platform::RegKey key;
  if (registry.CreateKey(kMainFolderKey, key) != platform::ErrorSuccess) return;
  // REG_SZ with its terminating NUL.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(folder.c_str());
  registry.SetValue(key, kMainFolderValue, platform::RegSz, bytes,
                    static_cast<std::uint32_t>(folder.size() + 1));
}

std::string SettleMainFolder(const std::string& defaultFolder,
                             platform::RegistryStore& registry) {
  std::string folder = StoredMainFolder(registry);
  if (!model::DirectoryExists(folder)) folder = defaultFolder;
  WriteMainFolder(registry, folder);
  return folder;
}

}  // namespace

// Options is built from MainFolder, so MainFolder must stay declared before it in the class.
Server::Server(const std::string& defaultMainFolder, platform::RegistryStore& registry)
    : MainFolder(SettleMainFolder(defaultMainFolder, registry)),
      Options(MainFolder),
      Registry(registry) {}

Server::~Server() {
  // Destroying a std::thread that is still joinable would terminate the process.
  if (ClearPasswordHashing.joinable()) ClearPasswordHashing.join();
}

}  // namespace runtime
