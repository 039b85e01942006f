#include "runtime/server_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/helpers.h"
#include "platform/registry.h"
#include "tests/support/temp_dir.h"

namespace {

using runtime::Server;

// The server thread with stand-ins for the settings storage and the connection thread, so that
// its own decisions show: when it listens, when it saves, what its stop leaves behind.
class ServerThreadTest : public ::testing::Test {
 protected:
  ServerThreadTest() : store(dir.Path() + "/registry.db"), server(dir.DrivePath(), store) {
    server.Services.LoadData = [this](Server& s, const std::string& name) {
      std::lock_guard<std::recursive_mutex> model(s.ModelLock);
      ++loads;
      loadedName = name;
      s.Options.Port = 0;  // any free port
      s.LastLoadFailed = loadFails && !nothingStored;
      return !loadFails;
    };
    server.Services.SaveData = [this](Server&, const std::string&) {
      ++saves;
      return true;
    };
    server.Services.SessionThread = [](runtime::Session*) {};
    server.Options.Log->SetStateOutput([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(shownLock);
      shown.push_back(line);
    });
  }

  // The start line on standard error, with the port the listener was given: read while the
  // server listens.
  std::string Started() {
    return "Server has been started on 127.0.0.1:" + model::IntToStr(server.Listener.LocalPort()) +
           ".";
  }

  // What went to standard error; read once the thread has ended.
  std::vector<std::string> Shown() {
    std::lock_guard<std::mutex> lock(shownLock);
    return shown;
  }

  // Both flags are set before the thread is created. Were StartPending still false at that point,
  // a test waiting for it to drop could go on before the start had happened.
  void Start(bool firstStart) {
    server.FirstStart = firstStart;
    server.StartPending = true;
    thread = std::thread(runtime::ServerThread, std::ref(server));
  }

  // The lock is given up before the signal and the join, so the server thread can take it while it
  // stops. Without the signal it might go on waiting and not notice the flag.
  void StopAndJoin() {
    {
      std::lock_guard<std::recursive_mutex> model(server.ModelLock);
      server.Options.StopNow = true;
    }
    server.ServerWake.Signal();
    thread.join();
  }

  testing_support::TempDir dir;
  platform::RegistryStore store;
  Server server;
  std::thread thread;
  std::atomic<int> loads{0};
  std::atomic<int> saves{0};
  std::string loadedName;
  bool loadFails = false;
  bool nothingStored = false;  // a failed load that found no data file
  std::mutex shownLock;
  std::vector<std::string> shown;
};

using Lines = std::vector<std::string>;

TEST_F(ServerThreadTest, ARunLoadsListensAndSavesAtItsStop) {
  Start(true);
  while (server.StartPending) std::this_thread::yield();
  EXPECT_TRUE(server.Options.Active);
  EXPECT_TRUE(server.Listener.IsConnected());
  std::string started = Started();
  StopAndJoin();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(loadedName, "Vortan.ini");
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(server.Options.Active);
  EXPECT_FALSE(server.Options.StopNow);
  EXPECT_FALSE(server.Listener.IsConnected());
  EXPECT_EQ(server.Options.NextPasvPort, server.Options.LowPasvPort - 1);
  // Logging to the file is off in this fixture: standard error has the state all the same.
  EXPECT_EQ(Shown(), (Lines{started, "Server has been stopped."}));
}

TEST_F(ServerThreadTest, AFailedLoadKeepsTheStopFromSaving) {
  loadFails = true;
  Start(false);
  while (server.StartPending) std::this_thread::yield();
  EXPECT_TRUE(server.Options.Active);
  std::string started = Started();
  StopAndJoin();
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(Shown(), (Lines{"Could not load data from file or registry. Default settings loaded.",
                            started, "Server has been stopped.",
                            "Settings were not saved because the last load failed."}));
}

TEST_F(ServerThreadTest, AFirstStartWithoutADataFileSaysSoPlainlyAndSavesAtItsStop) {
  loadFails = true;
  nothingStored = true;
  server.Options.Log->EnableLogging = true;
  ASSERT_TRUE(server.Options.Log->Open());
  Start(true);
  while (server.StartPending) std::this_thread::yield();
  EXPECT_TRUE(server.Options.Active);
  std::string started = Started();
  StopAndJoin();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(Shown(), (Lines{"No settings are stored yet (no Vortan.ini in " + dir.Path() +
                                "): the server starts with its default settings.",
                            started, "Server has been stopped."}));
  // The log file keeps its lines.
  std::string logged = dir.ReadFile("logs/def_log.txt");
  EXPECT_NE(logged.find("Could not load data from file or registry. Default settings loaded.\r\n"),
            std::string::npos);
  EXPECT_NE(logged.find("Server has been started.\r\n"), std::string::npos);
}

// The thread ends by itself here, so the test joins without asking for a stop. No socket was
// opened, so neither a start nor a stop is reported.
TEST_F(ServerThreadTest, FirstStartWithAutoStartOffEndsAfterTheLoad) {
  server.Services.LoadData = [this](Server& s, const std::string&) {
    std::lock_guard<std::recursive_mutex> model(s.ModelLock);
    ++loads;
    s.Options.AutoStart = false;
    return true;
  };
  Start(true);
  thread.join();
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(saves, 0);
  EXPECT_FALSE(server.StartPending);
  EXPECT_FALSE(server.FirstStart);
  EXPECT_FALSE(server.Options.Active);
  EXPECT_EQ(Shown(), Lines{});
}

TEST_F(ServerThreadTest, APortInUseEndsTheStartWithoutSaving) {
  // Holds the port until the test ends. Port 0 lets the system choose a free one, and the address
  // is the server's default, so its own attempt to listen must fail.
  runtime::ListenSocket taken;
  ASSERT_TRUE(taken.Listen(0, "127.0.0.1"));
  uint16_t port = taken.LocalPort();
  server.Services.LoadData = [port](Server& s, const std::string&) {
    std::lock_guard<std::recursive_mutex> model(s.ModelLock);
    s.Options.Port = port;
    return true;
  };
  Start(false);
  thread.join();
  EXPECT_FALSE(server.Options.Active);
  EXPECT_FALSE(server.StartPending);
  EXPECT_EQ(saves, 0);
  // The stop is reported even though the start never was.
  EXPECT_EQ(Shown(), (Lines{"Server could not open listening socket on 127.0.0.1:" +
                                model::IntToStr(port) + ".",
                            "Server has been stopped."}));
}

// The condition is already met when the option is set, so the wake alone ends the run. It counts
// as a regular stop: the settings are saved and the option is cleared.
TEST_F(ServerThreadTest, StopAfterLogoffWithNobodyLoggedInEndsTheRun) {
  Start(false);
  while (server.StartPending) std::this_thread::yield();
  {
    std::lock_guard<std::recursive_mutex> model(server.ModelLock);
    server.Options.StopAfterLogoff = true;
  }
  server.ServerWake.Signal();
  thread.join();
  EXPECT_EQ(saves, 1);
  EXPECT_FALSE(server.Options.StopAfterLogoff);
}

}  // namespace
