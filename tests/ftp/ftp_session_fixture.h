#pragma once
// Serves real loopback connections in-process: a Server with an administration connection
// whose INFO lines the test reads, and SessionThread on every accepted connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "ftp/connection_thread.h"
#include "model/user_node.h"
#include "platform/registry.h"
#include "platform/wait.h"
#include "runtime/server.h"
#include "tests/support/temp_dir.h"

namespace ftp_testing {

constexpr int kGuardMs = 10000;  // only keeps a broken build from hanging
inline const std::string kNothing = "<nothing>";

// Reads CR LF lines from one end of a connection.
class Peer {
 public:
  // The next line without its CR LF, or kNothing when the stream ended or nothing came.
  std::string Line() {
    for (;;) {
      std::size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      if (!Fill()) return kNothing;
    }
  }
  // A whole reply: lines up to the one whose code is followed by a blank, joined by CR LF.
  std::string Reply() {
    std::string reply = Line();
    std::string last = reply;
    while (last != kNothing && !(last.size() >= 4 && last[3] == ' ')) {
      last = Line();
      reply += "\r\n" + last;
    }
    return reply;
  }
  // True when the other side closed and nothing more than what was read came.
  bool Ended() {
    while (Fill()) {
    }
    return buffer_.empty() && !socket.IsConnected();
  }
  // Reads and drops everything up to the end of the stream; true when it ended.
  bool DrainedToEnd() {
    buffer_.clear();
    while (Fill()) buffer_.clear();
    return !socket.IsConnected();
  }
  bool Send(const std::string& text) { return socket.Send(text); }

  runtime::TcpSocket socket;

 private:
  bool Fill() {
    if (platform::WaitReadable({socket.WaitHandle()}, kGuardMs) <= 0) return false;
    std::string got = socket.Receive();
    buffer_ += got;
    return !got.empty();
  }
  std::string buffer_;
};

// A listed user that may log in from anywhere.
inline model::UserNode& AddUser(runtime::Server& server, const std::string& login,
                                const std::string& password) {
  std::int32_t position = 0;
  model::UserNode* user = server.AddUser(login, position);
  EXPECT_NE(user, nullptr);
  EXPECT_TRUE(user->SetPassword(password));
  user->IPAccess.push_back({"*.*.*.*", true});
  return *user;
}

class SessionFixture : public ::testing::Test {
 protected:
  SessionFixture() : registry_(dir_.Path() + "/registry.db"), server_(dir_.DrivePath(), registry_) {
    server_.IPAccess.push_back({"*.*.*.*", true});
    runtime::ServerLog& log = *server_.Options.Log;
    log.EnableLogging = true;
    log.LogInfo = 15;
    EXPECT_TRUE(log.Open());
    EXPECT_TRUE(adminListener_.Listen(0, "127.0.0.1"));
    EXPECT_TRUE(admin.socket.Connect(adminListener_.LocalPort(), "127.0.0.1"));
    platform::WaitReadable({adminListener_.WaitHandle()}, kGuardMs);
    adminSide_ = adminListener_.Accept();
    server_.AdminSocket = &adminSide_;
    server_.InformConns = true;
    // As the administration thread does: the queued INFO lines go out to the console's side.
    infoSender_ = std::thread([this] {
      for (;;) {
        platform::WaitReadable({server_.Events.Descriptor(), senderStop_.Descriptor()}, -1);
        for (const std::string& line : server_.Events.Take()) adminSide_.Send(line);
        if (senderStop_.IsSignaled()) return;
      }
    });
    EXPECT_TRUE(ftpListener_.Listen(0, "127.0.0.1"));
  }

  ~SessionFixture() override {
    StopAll("Server is going down now. ");
    std::unique_lock<std::mutex> lock(liveLock_);
    liveSignal_.wait_for(lock, std::chrono::milliseconds(kGuardMs), [this] { return live_ == 0; });
    ftp::SetSessionClockShiftForTests(0);
    senderStop_.Signal();
    infoSender_.join();
  }

  // A client connected from `from` (a loopback address), its connection served by a new
  // Session with the next id.
  Peer& Connect(const std::string& from = "127.0.0.1") {
    Peer& client = clients_.emplace_back();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(ftpListener_.LocalPort());
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote), 0);
    EXPECT_TRUE(client.socket.Attach(fd));
    platform::WaitReadable({ftpListener_.WaitHandle()}, kGuardMs);
    EXPECT_TRUE(ftpListener_.HasPendingAccept());
    runtime::TcpSocket& accepted = ftpListener_.Accept();

    // As the server thread appends and starts: the thread is stored before it can end.
    std::lock_guard<std::recursive_mutex> sessions(server_.SessionsLock);
    runtime::Session fresh;
    fresh.Server = &server_;
    fresh.Id = ++lastId_;
    fresh.ControlSocket = accepted;
    runtime::Session& session = server_.Sessions.emplace_back(fresh);
    {
      std::lock_guard<std::mutex> lock(liveLock_);
      ++live_;
    }
    session.ConnThread = std::thread([this, &session] {
      ftp::SessionThread(&session);
      std::lock_guard<std::mutex> lock(liveLock_);
      --live_;
      liveSignal_.notify_all();
    });
    return client;
  }

  // Connects and reads the greeting and the New and IPAddress events.
  Peer& ConnectGreeted(const std::string& from = "127.0.0.1") {
    Peer& client = Connect(from);
    EXPECT_EQ(client.Reply(), "220 Server Local Server ready for new user.");
    std::string id = std::to_string(lastId_);
    EXPECT_EQ(admin.Line(), "INFO CONNS " + id + " New");
    EXPECT_EQ(admin.Line(), "INFO CONNS " + id + " IPAddress " + from);
    return client;
  }

  // Sends one command line and reads the reply; the LastCmd event is read and dropped.
  std::string Command(Peer& client, const std::string& line) {
    client.Send(line + "\r\n");
    admin.Line();
    return client.Reply();
  }

  // Sends one command line and reads the reply, the LastCmd event left on the admin side.
  static std::string Ask(Peer& client, const std::string& line) {
    client.Send(line + "\r\n");
    return client.Reply();
  }

  // A connection logged in as `login` with the password "pw".
  Peer& LoggedIn(const std::string& login) {
    Peer& client = Connect();
    EXPECT_EQ(client.Reply(), "220 Server Local Server ready for new user.");
    EXPECT_EQ(Ask(client, "USER " + login), "331 User name okay, need password.");
    EXPECT_EQ(Ask(client, "PASS pw"), "230 User logged in, proceed.");
    return client;
  }

  model::UserNode& AddUser(const std::string& login, const std::string& password) {
    return ftp_testing::AddUser(server_, login, password);
  }

  // As the server stop and the administrator's kill do: take every Session out, end each.
  void StopAll(const std::string& text) {
    std::list<runtime::Session> taken;
    {
      std::lock_guard<std::recursive_mutex> sessions(server_.SessionsLock);
      taken.splice(taken.end(), server_.Sessions);
    }
    for (runtime::Session& session : taken) session.Disconnect(text);
  }

  // Runs `change` on the Session of connection `id` while it is listed; false when it is not.
  template <typename Change>
  bool WithSession(int id, Change change) {
    std::lock_guard<std::recursive_mutex> sessions(server_.SessionsLock);
    for (runtime::Session& session : server_.Sessions) {
      if (session.Id != id) continue;
      change(session);
      return true;
    }
    return false;
  }

  std::size_t SessionCount() {
    std::lock_guard<std::recursive_mutex> sessions(server_.SessionsLock);
    return server_.Sessions.size();
  }

  std::string LogText() { return dir_.ReadFile("logs/def_log.txt"); }
  // How a log line of connection `id` ends, after its date and time.
  static std::string LogTail(int level, int id, const std::string& text) {
    char tag[32];
    std::snprintf(tag, sizeof tag, "[%d%09d]", level, id);
    return std::string(tag) + " -::- " + text + "\r\n";
  }

  testing_support::TempDir dir_;
  platform::RegistryStore registry_;
  runtime::Server server_;
  Peer admin;

 private:
  runtime::ListenSocket adminListener_;
  runtime::TcpSocket adminSide_;
  std::thread infoSender_;
  platform::WakeEvent senderStop_;
  runtime::ListenSocket ftpListener_;
  std::list<Peer> clients_;
  int lastId_ = 0;
  std::mutex liveLock_;
  std::condition_variable liveSignal_;
  int live_ = 0;
};

}  // namespace ftp_testing
