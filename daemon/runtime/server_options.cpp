/*
 * Constructing the options also constructs the log, which may create its folder.
 */
#include "runtime/server_options.h"

namespace runtime {

ServerOptions::ServerOptions(const std::string& mainFolder)
    : Log(std::make_unique<ServerLog>(mainFolder)) {}

}  // namespace runtime
