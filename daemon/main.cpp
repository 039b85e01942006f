// The daemon's process entry. Run by systemd (NOTIFY_SOCKET set) it is a service: it reports
// READY=1 at once and stops in order on SIGTERM. Run from a shell it is a console program,
// and SIGINT, SIGTERM and SIGHUP take the same orderly path, so that Ctrl+C or a closed
// terminal does not lose the settings. Both modes run RunDaemon.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "admin/admin_server.h"
#include "platform/password_checker.h"
#include "platform/process.h"
#include "platform/service.h"
#include "runtime/password_checks.h"
#include "runtime/tcp_socket.h"

namespace {

// Every connection and every transfer runs on a thread of its own. With the 8 MiB default, the
// C library's cache of ended threads' stacks (40 MiB) holds five of them, so nearly every new
// thread maps a stack and every ended one unmaps it, each unmapping a flush of every CPU that
// runs the process. The deepest of the daemon's threads, the server thread reading the data
// file through a 64 KiB buffer, runs in 96 KiB.
constexpr std::size_t kThreadStackBytes = 256 * 1024;

int RunDaemon() {
  if (!runtime::StartWinsock()) {
    admin::PrintLine("Error!\nWinSock 2 Library required.");
    return 1;
  }
  std::unique_ptr<admin::AdminServer> server;
  try {
    server = std::make_unique<admin::AdminServer>(platform::ExecutablePath());
  } catch (const std::bad_alloc&) {
    admin::PrintLine("Error!\nNot enough memory!");
    return 1;
  } catch (const std::exception& e) {
    admin::PrintLine("Error!\n" + std::string(e.what()) + "\n");
    return 1;
  }
  if (!admin::OpenAdminPort(*server)) return 1;
  server->Run();
  server.reset();
  runtime::StopWinsock();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The daemon's own password checker processes.
  if (argc == 2 && std::string(argv[1]) == platform::kPasswordCheckerArgument) {
    return platform::RunPasswordChecker(0);
  }
  admin::PrintLine("Initialization...");
  platform::RaiseOpenFileLimit();
  platform::SetThreadStackSize(kThreadStackBytes);
  platform::BoundAllocatorMemory(std::max(1u, std::thread::hardware_concurrency()));
  runtime::CheckPasswordsInProcesses();
  bool service = platform::StartedByServiceManager();
  platform::StopSignalWatch signals(service ? platform::StopSignalWatch::Mode::Service
                                            : platform::StopSignalWatch::Mode::Console);
  // Before the watcher runs, so that a stop is never reported ahead of the start.
  if (service) platform::NotifyServiceManager("READY=1");
  signals.Start();
  int result = RunDaemon();
  // A service that was asked to stop has stopped as asked.
  if (service && platform::ServiceStopRequested) return 0;
  return result;
}
