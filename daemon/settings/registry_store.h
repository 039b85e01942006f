#pragma once
// The registry back end of the stored settings (DataLocation 1). Callers hold ModelLock.

#include "runtime/server.h"

namespace settings {

bool LoadFromRegistry(runtime::Server& server);
bool SaveToRegistry(runtime::Server& server);

}  // namespace settings
