#include "settings/registry_store.h"

#include "settings/settings_store.h"

namespace settings {

// Not built yet: both fail, so the stop leaves the data file alone after such a load.
constexpr const char* kUnavailable = "Registry store is not available in this build.";

bool LoadFromRegistry(runtime::Server& server) {
  server.Options.Log->Open();
  LogMessage(server, kUnavailable);
  return false;
}

bool SaveToRegistry(runtime::Server& server) {
  LogMessage(server, kUnavailable);
  return false;
}

}  // namespace settings
