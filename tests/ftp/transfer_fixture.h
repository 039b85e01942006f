#pragma once
// Logged-in clients with data connections over loopback, on a small tree below the fixture's
// temporary directory (its "ftp" folder is the user's start path).

#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "model/user_node.h"
#include "platform/wait.h"
#include "runtime/tcp_socket.h"
#include "tests/ftp/ftp_session_fixture.h"

namespace ftp_testing {

const std::string k150 = "150 File status okay; about to open data connection.";
const std::string k226 = "226 Closing data connection.";
const std::string k426 = "426 Connection closed; transfer aborted.";

// Everything a data connection delivers up to its end.
inline std::string ReadToEnd(runtime::TcpSocket& data) {
  std::string got;
  char buffer[65536];
  for (;;) {
    if (platform::WaitReadable({data.WaitHandle()}, kGuardMs) <= 0) break;
    int n = data.Receive(buffer, sizeof buffer);
    if (n == 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Polls `done` until it holds; false when it did not within the guard time.
template <typename Condition>
bool WaitFor(Condition done) {
  for (int waited = 0; waited < kGuardMs; waited += 10) {
    if (done()) return true;
    platform::WaitReadable({}, 10);
  }
  return done();
}

class TransferFixture : public SessionFixture {
 protected:
  TransferFixture() {
    server_.InformConns = false;
    server_.Options.AllowPasv = true;
    server_.Options.MaxDownSpeed = 0;
    server_.Options.MaxUpSpeed = 0;
    mkdir((dir_.Path() + "/ftp").c_str(), 0755);
  }

  // A user at the "ftp" folder with `rights` there and below, unlimited speeds.
  model::UserNode& AddUserWith(const std::string& login, int rights) {
    model::UserNode& user = AddUser(login, "pw");
    user.StartPath = Drive("");
    user.MaxDownSpeed = 0;
    user.MaxUpSpeed = 0;
    user.IdleTimeOut = 0;
    user.MaxUsers = 0;
    user.MaxUsersPerIP = 0;
    std::int32_t position = 0;
    std::string path;
    model::RightsValue value = 0;
    user.AddDirAccess(position, std::to_string(rights | 128) + "|" + Drive(""), path, value);
    return user;
  }

  // PASV, then the data connection to the announced port.
  bool OpenPassive(Peer& client, runtime::TcpSocket& data) {
    std::string reply = Ask(client, "PASV");
    unsigned a, b, c, d, p1, p2;
    if (std::sscanf(reply.c_str(), "227 Entering Passive Mode (%u,%u,%u,%u,%u,%u).", &a, &b, &c,
                    &d, &p1, &p2) != 6) {
      ADD_FAILURE() << reply;
      return false;
    }
    return data.Connect(static_cast<std::uint16_t>(p1 * 256 + p2), "127.0.0.1");
  }

  // The drive form of a path below the "ftp" folder.
  std::string Drive(const std::string& relative) const {
    return dir_.DrivePath() + "/ftp" + (relative.empty() ? "" : "/" + relative);
  }
  std::string Host(const std::string& relative) const { return dir_.Path() + "/ftp/" + relative; }
  void Write(const std::string& relative, const std::string& content) {
    dir_.WriteFile("ftp/" + relative, content);
  }
  std::string Read(const std::string& relative) { return dir_.ReadFile("ftp/" + relative); }
  static void SetTime(const std::string& host, long seconds) {
    struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    utimes(host.c_str(), times);
  }
};

}  // namespace ftp_testing
