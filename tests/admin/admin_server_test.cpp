/*
 * Runs requests through an AdminServer over a real loopback connection and checks what the
 * console's end reads when a handler throws. The fixture listens, connects its own socket and
 * stores the accepted end in the server. The tests then pass lambdas to RunRequest and read the
 * answers back with Received, all on one thread. What decides the outcome is whether an answer had
 * begun before the exception.
 */
#include "admin/admin_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// An administration server whose console connection is a loopback socket of the test.
class AdminRequests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, so the directory outlives this function; the variable is set before the first
    // fixture constructs its AdminServer.
    static testing_support::TempDir registryDir;
    setenv("VORTAN_REGISTRY", (registryDir.Path() + "/registry.db").c_str(), 1);
  }

  AdminRequests() : admin(dir.Path() + "/VortanDaemon") {
    EXPECT_TRUE(admin.AdminListener.Listen(0, "127.0.0.1"));
    console = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(admin.AdminListener.LocalPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The kernel completes the connection for a listening socket, so this returns before Accept is
    // called and one thread can play both ends.
    EXPECT_EQ(connect(console, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    admin.AdminConnection = admin.AdminListener.Accept();
  }
  ~AdminRequests() override { close(console); }

  // Everything the console receives until the daemon closes the connection or sends nothing
  // more for a moment.
  std::string Received() {
    std::string text;
    // 200 ms. On a connection that stays open recv fails after this silence; on a closed one it
    // returns 0 at once.
    timeval wait{0, 200000};
    setsockopt(console, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buffer[256];
    for (ssize_t n; (n = recv(console, buffer, sizeof buffer, 0)) > 0;) text.append(buffer, n);
    return text;
  }

  testing_support::TempDir dir;
  admin::AdminServer admin;
  int console = -1;
};

TEST_F(AdminRequests, AHandlerThatThrowsBeforeItsAnswerIsRefusedAndTheConnectionStays) {
  struct Case {
    const char* name;
    void (*fail)();
    const char* answer;
  };
  const Case cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, "NEGATIVE Not enough memory!\r\n"},
      {"any other failure", [] { throw std::runtime_error("x"); }, "NEGATIVE Internal error.\r\n"},
  };
  for (const Case& c : cases) {
    admin.RunRequest([&] {
      admin.SendLine("INFO SERVER Started");
      c.fail();
    });
    // A second request on the same connection proves that it is still usable. The INFO line before
    // the throw does not count as an answer, so the refusal still follows it.
    admin.RunRequest([&] { admin.SendLine("POSITIVE"); });
    EXPECT_EQ(Received(), std::string("INFO SERVER Started\r\n") + c.answer + "POSITIVE\r\n")
        << c.name;
    EXPECT_TRUE(admin.AdminConnection.IsConnected()) << c.name;
  }
}

// A second answer to one request would be taken as the answer to the console's next one.
TEST_F(AdminRequests, AHandlerThatThrowsAfterItsAnswerBeganEndsTheConnectionWithOneAnswer) {
  admin.RunRequest([&] {
    admin.SendLine("POSITIVE");
    throw std::bad_alloc();
  });
  EXPECT_EQ(Received(), "POSITIVE\r\n");
  EXPECT_FALSE(admin.AdminConnection.IsConnected());
}

}  // namespace
