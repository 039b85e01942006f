// The FTP server thread in a test program, standing in for the daemon's administration port:
// it builds the Server on the main folder given as its argument (the registry store comes from
// VORTAN_REGISTRY), starts the server thread as the daemon does at its start, and takes
// one-word commands on standard input:
//   STOP, START, OFFLINE, ONLINE, STOPAFTERLOGOFF, STOPAFTERTRANSFERS, JOIN (wait for the
//   server thread to end by itself), SAVE, THREADS (how many connection threads run),
//   MINUTE <ms> (the length of a minute of the time limits, so that a test need not wait one),
//   PASSDELAY <ms> (how late a wrong password is answered, so that a test of the checks'
//   own cost need not wait a second for each), HEREMS <ms> (how long an upload may stay on
//   its session's own thread, so that a test of where it runs does not depend on the machine's
//   speed)
// Each is answered with one line ("OK ..." or "NO ...") on standard output. End of input stops
// the server and ends the program.

#include <iostream>
#include <string>
#include <thread>

#include "ftp/connection_thread.h"
#include "ftp/login_commands.h"
#include "ftp/replies.h"
#include "ftp/transfer_thread.h"
#include "platform/file_system.h"
#include "runtime/server.h"
#include "runtime/server_thread.h"
#include "settings/settings_store.h"

namespace {

class TestServer {
 public:
  explicit TestServer(const std::string& mainFolder) : server_(platform::FromHostPath(mainFolder)) {
    server_.Services.LoadData = settings::LoadData;
    server_.Services.SaveData = settings::SaveData;
    server_.Services.SessionThread = ftp::SessionThread;
    server_.Services.RefuseConnection = ftp::RefuseConnection;
  }
  ~TestServer() { Stop(); }

  // As the administration server does: at most one server thread, started with StartPending.
  bool Start(bool firstStart) {
    if (thread_.joinable()) return false;
    server_.FirstStart = firstStart;
    server_.StartPending = true;
    thread_ = std::thread(runtime::ServerThread, std::ref(server_));
    while (server_.StartPending) std::this_thread::yield();
    std::lock_guard<std::recursive_mutex> model(server_.ModelLock);
    return server_.Options.Active;
  }

  // As SERVER STOPNOW: the switches are cleared once the thread has ended.
  void Stop() {
    if (!thread_.joinable()) return;
    SetSwitch(&runtime::ServerOptions::StopNow);
    thread_.join();
    std::lock_guard<std::recursive_mutex> model(server_.ModelLock);
    server_.Options.StopNow = false;
    server_.Options.Offline = false;
    server_.Options.StopAfterLogoff = false;
    server_.Options.StopAfterTransfers = false;
  }

  void SetSwitch(bool runtime::ServerOptions::*field, bool value = true) {
    {
      std::lock_guard<std::recursive_mutex> model(server_.ModelLock);
      server_.Options.*field = value;
    }
    server_.ServerWake.Signal();
  }

  bool Save() {
    return settings::SaveData(server_, runtime::kDataFileName);
  }

  int ConnectionThreads() const { return server_.ConnectionThreads; }

  // Waits until the server thread has ended by itself (a stop condition).
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  runtime::Server server_;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " MAIN_FOLDER\n";
    return 2;
  }
  runtime::StartWinsock();
  TestServer test(argv[1]);
  std::cout << (test.Start(true) ? "OK started" : "NO not started") << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    if (line == "STOP") {
      test.Stop();
      std::cout << "OK stopped" << std::endl;
    } else if (line == "START") {
      test.Stop();
      std::cout << (test.Start(false) ? "OK started" : "NO not started") << std::endl;
    } else if (line == "OFFLINE" || line == "ONLINE") {
      test.SetSwitch(&runtime::ServerOptions::Offline, line == "OFFLINE");
      std::cout << "OK" << std::endl;
    } else if (line == "STOPAFTERLOGOFF") {
      test.SetSwitch(&runtime::ServerOptions::Offline);
      test.SetSwitch(&runtime::ServerOptions::StopAfterLogoff);
      std::cout << "OK" << std::endl;
    } else if (line == "STOPAFTERTRANSFERS") {
      test.SetSwitch(&runtime::ServerOptions::StopAfterTransfers);
      std::cout << "OK" << std::endl;
    } else if (line == "JOIN") {
      test.Join();
      std::cout << "OK stopped" << std::endl;
    } else if (line == "THREADS") {
      std::cout << "OK " << test.ConnectionThreads() << std::endl;
    } else if (line.rfind("MINUTE ", 0) == 0) {
      ftp::SetMinuteForTests(std::stoull(line.substr(7)));
      std::cout << "OK" << std::endl;
    } else if (line.rfind("PASSDELAY ", 0) == 0) {
      ftp::SetWrongPasswordDelayForTests(std::stoi(line.substr(10)));
      std::cout << "OK" << std::endl;
    } else if (line.rfind("HEREMS ", 0) == 0) {
      ftp::SetTransferHereMsForTests(std::stoull(line.substr(7)));
      std::cout << "OK" << std::endl;
    } else if (line == "SAVE") {
      std::cout << (test.Save() ? "OK saved" : "NO not saved") << std::endl;
    } else {
      std::cout << "NO unknown command" << std::endl;
    }
  }
  test.Stop();
  runtime::StopWinsock();
  return 0;
}
