/*
 * Tests the listening and connected TCP sockets against real kernel sockets on the loop-back
 * interface. The Loopback fixture connects a client to a listener and hands the accepted end to
 * server; other tests use plain descriptors where a peer has to reset, limit its buffers or leave
 * a connect pending. Network effects arrive late, so the tests poll with Eventually or
 * WaitReadable under a bound. Two rules run through the cases: a descriptor has one owner, which
 * assignment moves, and a stalled Send or Connect returns false at its bound or when another
 * thread ends it.
 */
#include "runtime/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/wait.h"

namespace {

using runtime::ListenSocket;
using runtime::TcpSocket;

// The text both address getters give for a socket that has no connection.
const std::string kUnknown = "255.255.255.255";
constexpr int kGuardMs = 10000;
// Twice kGuardMs, for waits on a future whose thread may itself be held up for a while.
constexpr auto kGuard = std::chrono::seconds(20);

// Re-checks `condition` until it holds; the bound only keeps a broken build from hanging.
bool Eventually(const std::function<bool()>& condition) {
  // 10000 / 10 gives 1000 tries with 10 ms between them, so about ten seconds in total.
  for (int i = 0; i < kGuardMs / 10; ++i) {
    if (condition()) return true;
    platform::SleepMs(10);
  }
  // One more look after the last sleep, so that a condition met during that sleep still counts.
  return condition();
}

// FIONREAD reports the queued bytes without taking them, so a test can wait for data and leave the
// socket class untouched. The -1 of a failed call is below any size asked for, so the caller keeps
// polling.
int BytesWaiting(int fd) {
  int waiting = 0;
  return ioctl(fd, FIONREAD, &waiting) == 0 ? waiting : -1;
}

bool Writable(int fd) {
  struct pollfd p = {fd, POLLOUT, 0};
  // A timeout of 0 makes this a look at the present state, not a wait. The POLLOUT bit is tested
  // as well because poll also returns a positive count for an error or hang-up.
  return poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
}

// A plain client socket, for the peers the daemon's classes cannot play (resets, half-open).
int RawConnect(uint16_t port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in sa {};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// Closes with a reset instead of an orderly close.
void ResetAndClose(int fd) {
  // Lingering switched on with a time of 0 makes close() drop unsent data and send a reset.
  struct linger abort {1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(fd);
}

// Restores the default SIGPIPE action (the end of the process) for one test.
class DefaultSigpipe {
 public:
  // The action belongs to the whole process, so the former one is kept and put back by the
  // destructor. While this object lives, a send that raises SIGPIPE kills the test program, which
  // is how such a send would be noticed.
  DefaultSigpipe() { old_ = signal(SIGPIPE, SIG_DFL); }
  ~DefaultSigpipe() { signal(SIGPIPE, old_); }

 private:
  sighandler_t old_;
};

// Waits for a connection, then moves it into target; whatever connection target held before is
// released by the assignment. Returns false when nothing arrived in time or the accepted socket is
// already dead.
bool AcceptInto(ListenSocket& listener, TcpSocket& target) {
  platform::WaitReadable({listener.WaitHandle()}, kGuardMs);
  if (!listener.HasPendingAccept()) return false;
  target = listener.Accept();
  return target.IsConnected();
}

// A connected pair over the loop-back interface.
class Loopback : public ::testing::Test {
 protected:
  // A failed ASSERT here makes googletest skip the test body, so the tests may rely on a connected
  // pair. The listener stays open for tests that need a second connection.
  void SetUp() override {
    ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
    ASSERT_TRUE(client.Connect(listener.LocalPort(), "127.0.0.1"));
    ASSERT_TRUE(AcceptInto(listener, server));
  }

  // Sends from the server and waits until all of it waits at the client.
  void Deliver(const std::string& bytes) {
    ASSERT_TRUE(server.Send(bytes));
    int fd = client.WaitHandle();
    ASSERT_TRUE(Eventually([&] { return BytesWaiting(fd) >= static_cast<int>(bytes.size()); }));
  }

  ListenSocket listener;
  TcpSocket client;
  TcpSocket server;
};

TEST(TcpSocket, FreshRecordIsClosedAndKnowsNoAddress) {
  TcpSocket s;
  EXPECT_FALSE(s.IsConnected());
  EXPECT_FALSE(s.HasData());
  EXPECT_EQ(s.PeerAddress(), kUnknown);
  EXPECT_EQ(s.LocalAddress(), kUnknown);
  EXPECT_FALSE(s.Send("x"));
  EXPECT_EQ(s.Receive(), "");
  EXPECT_EQ(s.WaitHandle(), -1);

  ListenSocket l;
  EXPECT_FALSE(l.IsConnected());
  EXPECT_FALSE(l.HasPendingAccept());
  EXPECT_EQ(l.LocalPort(), 0);
}

TEST(TcpSocket, AddressesAfterConnectAndAcceptNameBothEnds) {
  ListenSocket listener;
  ASSERT_TRUE(listener.Listen(0, ""));  // every local address
  TcpSocket client;
  TcpSocket server;
  // 127.0.0.2 is a loop-back address too; its bytes show the order of the text.
  ASSERT_TRUE(client.Connect(listener.LocalPort(), "127.0.0.2"));
  ASSERT_TRUE(AcceptInto(listener, server));

  EXPECT_EQ(client.PeerAddress(), "127.0.0.2");
  EXPECT_EQ(server.LocalAddress(), "127.0.0.2");
  EXPECT_NE(client.LocalAddress(), kUnknown);
  // The system picks the client's own address, so the two ends are compared with each other and
  // not with a fixed text.
  EXPECT_EQ(server.PeerAddress(), client.LocalAddress());
}

TEST(TcpSocket, ListenerOnOneAddressIsNotReachedOnAnother) {
  ListenSocket listener;
  ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
  TcpSocket client;
  // The port is right and the address is not; the second connect shows that the refusal came from
  // the address alone.
  EXPECT_FALSE(client.Connect(listener.LocalPort(), "127.0.0.2"));
  EXPECT_TRUE(client.Connect(listener.LocalPort(), "127.0.0.1"));
}

TEST_F(Loopback, AcceptedConnectionIsHandedOverAndTheSlotIsLeftEmpty) {
  EXPECT_EQ(server.PeerAddress(), "127.0.0.1");
  EXPECT_EQ(server.LocalAddress(), "127.0.0.1");
  EXPECT_EQ(client.PeerAddress(), "127.0.0.1");
  EXPECT_EQ(client.LocalAddress(), "127.0.0.1");
  EXPECT_FALSE(listener.HasPendingAccept());
  // The slot gave its connection away: accepting again with nothing pending leaves it closed.
  EXPECT_FALSE(listener.Accept().IsConnected());
  EXPECT_TRUE(server.IsConnected());
}

bool SendsEachWriteAtOnce(int fd) {
  int on = 0;
  socklen_t size = sizeof on;
  return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &size) == 0 && on != 0;
}

// Replies must not wait for the client's delayed acknowledgement; bulk data must not end
// every sendfile chunk in a short segment of its own.
TEST(ListenSocket, AcceptedConnectionsSendAsWhatTheyCarryNeeds) {
  struct Case {
    platform::Carries Carries;
    bool AtOnce;
  };
  // Runs the same connection once per kind of traffic. Replies must have TCP_NODELAY set on the
  // accepted socket and Bulk must not; the streamed value tells which case failed.
  for (Case c : {Case{platform::Carries::Replies, true}, Case{platform::Carries::Bulk, false}}) {
    ListenSocket listener(c.Carries);
    ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
    TcpSocket client;
    TcpSocket accepted;
    ASSERT_TRUE(client.Connect(listener.LocalPort(), "127.0.0.1"));
    ASSERT_TRUE(AcceptInto(listener, accepted));
    EXPECT_EQ(SendsEachWriteAtOnce(accepted.WaitHandle()), c.AtOnce) << c.AtOnce;
  }
}

TEST_F(Loopback, AcceptPendingStaysLatchedUntilAccept) {
  // SetUp already accepted the fixture's own client, so the pending connection seen below can only
  // be this second one.
  TcpSocket second;
  ASSERT_TRUE(second.Connect(listener.LocalPort(), "127.0.0.1"));
  platform::WaitReadable({listener.WaitHandle()}, kGuardMs);
  EXPECT_TRUE(listener.IsConnected());  // this poll latches the accept
  EXPECT_TRUE(listener.HasPendingAccept());
  // Asked twice on purpose: looking at the latch must not clear it, only Accept does.
  EXPECT_TRUE(listener.HasPendingAccept());
  TcpSocket taken;
  taken = listener.Accept();
  EXPECT_TRUE(taken.IsConnected());
  EXPECT_FALSE(listener.HasPendingAccept());
}

TEST_F(Loopback, DataSentBeforeThePeerClosedIsStillDelivered) {
  // The bytes must be at the client before the server closes, so that the client holds unread data
  // when it learns of the close.
  Deliver("last words");
  server.Close();
  ASSERT_TRUE(Eventually([&] { return !client.IsConnected(); }));

  EXPECT_FALSE(client.IsConnected());
  // The two directions differ after the peer's close: sending is refused at once, while the unread
  // bytes stay available until Receive has taken them.
  EXPECT_FALSE(client.Send("x"));
  EXPECT_TRUE(client.HasData());
  EXPECT_EQ(client.Receive(), "last words");
  EXPECT_FALSE(client.HasData());
  EXPECT_EQ(client.Receive(), "");
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(Loopback, ReceiveMovesAtMost8192BytesPerCall) {
  std::string bytes;
  // The repeating alphabet makes a lost, doubled or swapped piece visible when the two parts are
  // joined again.
  for (int i = 0; i < 10000; ++i) bytes += static_cast<char>('a' + i % 26);
  Deliver(bytes);

  ASSERT_TRUE(client.HasData());
  std::string first = client.Receive();
  EXPECT_EQ(first.size(), 8192u);
  ASSERT_TRUE(client.HasData());
  std::string second = client.Receive();
  // 10000 - 8192 = 1808, the rest that the first call left behind.
  EXPECT_EQ(second.size(), 1808u);
  EXPECT_EQ(first + second, bytes);
  EXPECT_FALSE(client.HasData());
}

TEST_F(Loopback, ReceivedTextEndsAtAZeroByteButTheCountDoesNot) {
  // The explicit length 5 keeps the zero byte; built from the literal alone, the string would end
  // after \"ab\".
  Deliver(std::string("ab\0cd", 5));
  EXPECT_EQ(client.Receive(), "ab");

  Deliver(std::string("ef\0gh", 5));
  char buffer[16];
  // Filled with 'x' so that a zero in the sixth place must have been written by Receive.
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  EXPECT_EQ(client.Receive(buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 6), std::string("ef\0gh\0", 6));  // zero-filled beyond
}

TEST_F(Loopback, EmptySendSucceedsAndSendsNothing) {
  EXPECT_TRUE(server.Send(""));
  // A null pointer is acceptable together with length 0. The later \"z\" arriving alone shows that
  // neither empty call put a byte on the wire.
  EXPECT_TRUE(server.Send(nullptr, 0));
  Deliver("z");
  EXPECT_EQ(client.Receive(), "z");
}

TEST_F(Loopback, CloseTwiceAndCloseAfterThePeerClosedReleaseOnce) {
  // Kept beforehand, because Close resets the handle to -1 and the old number is needed to ask the
  // kernel about it.
  int fd = server.WaitHandle();
  server.Close();
  // Descriptor numbers are reused, so a second close of the same number could hit an unrelated
  // file; the record therefore forgets its number at the first Close.
  server.Close();
  EXPECT_FALSE(server.IsConnected());
  EXPECT_EQ(server.WaitHandle(), -1);
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the descriptor is really gone

  ASSERT_TRUE(Eventually([&] { return !client.IsConnected(); }));
  EXPECT_NE(client.WaitHandle(), -1);  // a peer's close does not release
  client.Close();
  EXPECT_EQ(client.WaitHandle(), -1);
}

TEST_F(Loopback, AssignmentLeavesTheSourceOwningNothing) {
  {
    TcpSocket source;
    source = server;  // server is now a source that owns nothing
    EXPECT_FALSE(server.IsConnected());
    EXPECT_EQ(server.WaitHandle(), -1);
    // Closing the emptied record must not touch the connection, which belongs to source at this
    // point.
    server.Close();
    server = source;
    source.Close();
  }  // the source is destroyed too
  EXPECT_TRUE(server.IsConnected());
  EXPECT_EQ(server.PeerAddress(), "127.0.0.1");
  Deliver("still here");
  EXPECT_EQ(client.Receive(), "still here");

  // Self-assignment needs care in a type whose assignment first releases the target and then
  // empties the source: done blindly, it would end the connection.
  server = server;
  EXPECT_TRUE(server.IsConnected());

  TcpSocket moved(std::move(server));
  EXPECT_TRUE(moved.IsConnected());
  EXPECT_FALSE(server.IsConnected());
}

TEST_F(Loopback, AssignmentIntoAnOpenRecordReleasesItsOwnConnection) {
  TcpSocket other;
  ASSERT_TRUE(other.Connect(listener.LocalPort(), "127.0.0.1"));
  TcpSocket incoming;
  ASSERT_TRUE(AcceptInto(listener, incoming));

  // The old connection leads to client and the new one to other, so the close shows at client and
  // the text arrives at other.
  server = incoming;  // server's first connection must end
  EXPECT_TRUE(Eventually([&] { return !client.IsConnected(); }));
  EXPECT_TRUE(server.Send("to other"));
  ASSERT_TRUE(Eventually([&] { return other.HasData(); }));
  EXPECT_EQ(other.Receive(), "to other");
}

TEST(TcpSocket, AcceptOfAVanishedConnectionGivesANotConnectedSession) {
  ListenSocket listener;
  ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
  int raw = RawConnect(listener.LocalPort());
  ASSERT_GE(raw, 0);
  platform::WaitReadable({listener.WaitHandle()}, kGuardMs);
  ASSERT_TRUE(listener.HasPendingAccept());  // latched, then the client vanishes
  // The reset arrives between the latch and Accept. Accept may then yield a dead socket or none,
  // and the checks below hold for both.
  ResetAndClose(raw);

  TcpSocket session;
  session = listener.Accept();
  EXPECT_TRUE(Eventually([&] { return !session.IsConnected(); }));
  EXPECT_FALSE(session.Send("x"));
  EXPECT_EQ(session.Receive(), "");
}

TEST(ListenSocket, RefusedAddressTextKeepsThePreviousListener) {
  ListenSocket listener;
  ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
  uint16_t port = listener.LocalPort();
  // The malformed text has to be refused before the old listener is given up; the same port and a
  // successful accept show that it kept working.
  EXPECT_FALSE(listener.Listen(0, "1..2.3"));
  EXPECT_TRUE(listener.IsConnected());
  EXPECT_EQ(listener.LocalPort(), port);

  TcpSocket client;
  ASSERT_TRUE(client.Connect(port, "127.0.0.1"));
  TcpSocket server;
  EXPECT_TRUE(AcceptInto(listener, server));
}

TEST(ListenSocket, TwoListenersCannotShareAPort) {
  ListenSocket first;
  ASSERT_TRUE(first.Listen(0, "127.0.0.1"));
  ListenSocket second;
  EXPECT_FALSE(second.Listen(first.LocalPort(), "127.0.0.1"));
  // The error is read right after the failed call, before other socket calls can replace it.
  EXPECT_EQ(platform::LastError(), platform::ErrorAddressInUse);
  EXPECT_FALSE(second.IsConnected());
  EXPECT_EQ(second.WaitHandle(), -1);
}

TEST(ListenSocket, RebindsAtOnceWhileClosedConnectionsLinger) {
  ListenSocket listener;
  ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
  uint16_t port = listener.LocalPort();
  TcpSocket client;
  ASSERT_TRUE(client.Connect(port, "127.0.0.1"));
  TcpSocket server;
  ASSERT_TRUE(AcceptInto(listener, server));
  // In TCP the end that closes first enters the wait state. Here that end uses the listener's
  // port, and binding such a port again fails on Linux unless address reuse was asked for.
  server.Close();  // the server side closes first and keeps the port in its wait state
  ASSERT_TRUE(Eventually([&] { return !client.IsConnected(); }));
  client.Close();
  listener.Close();

  EXPECT_TRUE(listener.Listen(port, "127.0.0.1"));
}

TEST(TcpSocket, SendToAResetPeerFailsWithoutEndingTheProcess) {
  DefaultSigpipe defaultAction;
  ListenSocket listener;
  ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
  int raw = RawConnect(listener.LocalPort());
  ASSERT_GE(raw, 0);
  TcpSocket server;
  ASSERT_TRUE(AcceptInto(listener, server));
  ResetAndClose(raw);

  // The raw send path, past the latches: the reset must be an error, not a signal.
  int fd = server.WaitHandle();
  // Repeated because the reset may not have arrived at the first attempt.
  ASSERT_TRUE(Eventually([&] { return platform::SendBytes(fd, "x", 1) < 0; }));
  // On Linux the first failing send reports the reset, and a later one reports a broken pipe,
  // which is the case that raises SIGPIPE unless it is suppressed. That makes this second call the
  // one that tests the signal.
  EXPECT_LT(platform::SendBytes(fd, "x", 1), 0);
  EXPECT_FALSE(server.Send("x"));
  EXPECT_FALSE(server.IsConnected());
}

// A Send that waits on a peer that never reads, and what ends it.
struct StalledSendCase {
  const char* name;
  // 0 in the cases where something other than the stall bound has to end the Send.
  int sendTimeoutMs;
  std::function<void(TcpSocket& sender, TcpSocket& reader)> end;
};

// googletest finds this by argument lookup and prints the case's name where it would otherwise
// print raw bytes.
void PrintTo(const StalledSendCase& c, std::ostream* out) { *out << c.name; }

class StalledSend : public Loopback, public ::testing::WithParamInterface<StalledSendCase> {};

TEST_P(StalledSend, EndsWithFalse) {
  DefaultSigpipe defaultAction;
  const StalledSendCase& c = GetParam();
  server.SetSendTimeout(c.sendTimeoutMs);
  // 64 MiB is meant to exceed what the kernel buffers on both sides together, so Send cannot
  // finish while the reader takes nothing.
  const std::string big(64 << 20, 'x');
  auto sending = std::async(std::launch::async, [&] { return server.Send(big); });
  // Read before the ending action starts, since a Close would replace the handle with -1.
  int fd = server.WaitHandle();
  ASSERT_TRUE(Eventually([&] { return !Writable(fd); }));  // the kernel buffers are full

  // From another thread, as in the daemon; a broken Close would block there, not here.
  auto ending = std::async(std::launch::async, [&] { c.end(server, client); });
  // A future from std::async blocks in its destructor until the thread is done. A stuck Send is
  // therefore first noticed here under a bound and then broken by shutdown.
  bool finished = sending.wait_for(kGuard) == std::future_status::ready;
  EXPECT_TRUE(finished);
  if (!finished) shutdown(fd, SHUT_RDWR);  // so that the test can finish
  EXPECT_FALSE(sending.get());
  ending.get();
}

// The reader in PeerResets holds unread bytes when it closes, which on Linux sends a reset and not
// an orderly close. SendTimeout has an empty action, so there the 300 ms without progress must end
// the Send.
INSTANTIATE_TEST_SUITE_P(
    TcpSocket, StalledSend,
    ::testing::Values(
        StalledSendCase{"CloseFromAnotherThread", 0, [](TcpSocket& s, TcpSocket&) { s.Close(); }},
        StalledSendCase{"ShutdownFromAnotherThread", 0,
                        [](TcpSocket& s, TcpSocket&) { s.Shutdown(); }},
        StalledSendCase{"PeerResets", 0, [](TcpSocket&, TcpSocket& r) { r.Close(); }},
        StalledSendCase{"SendTimeout", 300, [](TcpSocket&, TcpSocket&) {}}),
    [](const ::testing::TestParamInfo<StalledSendCase>& info) { return info.param.name; });

TEST(TcpSocket, SendWithinABoundEndsThereWhileThePeerReadsNowAndThen) {
  DefaultSigpipe defaultAction;
  ListenSocket listener;
  ASSERT_TRUE(listener.Listen(0, "127.0.0.1"));
  // Small buffers at both ends, so that every read of the peer lets the sender go on.
  int small = 4096;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Set before connect, because the window scale is agreed on during the handshake.
  ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
  struct sockaddr_in sa {};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(listener.LocalPort());
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa), 0);
  TcpSocket server;
  ASSERT_TRUE(AcceptInto(listener, server));
  ASSERT_EQ(setsockopt(server.WaitHandle(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  // The stall bound alone never ends this Send: bytes go out every 50 ms.
  server.SetSendTimeout(300);
  // 16 MiB read in pieces of at most 16384 bytes takes at least 1024 reads. At 50 ms apart that is
  // about 51 seconds, far beyond the total bound of 1000 ms given to Send.
  const std::string big(16 << 20, 'x');
  auto started = std::chrono::steady_clock::now();
  auto sending = std::async(std::launch::async, [&] {
    bool sent = server.Send(big, 1000);
    // Read on the sending thread directly after Send, so that it belongs to that call.
    return std::make_pair(sent, platform::LastError());
  });
  char chunk[16384];
  while (sending.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready &&
         std::chrono::steady_clock::now() - started < kGuard) {
    // MSG_DONTWAIT keeps the reader on its 50 ms beat; the assertion confirms that new bytes came
    // in during the pause, so the 300 ms stall bound was not what ended the Send.
    ASSERT_GT(recv(fd, chunk, sizeof chunk, MSG_DONTWAIT), 0);
  }
  close(fd);
  auto elapsed = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(sending.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  auto [sent, error] = sending.get();
  EXPECT_FALSE(sent);
  EXPECT_EQ(error, platform::ErrorTimedOut);
  // 950 and not 1000 leaves room for clock rounding; the upper limit of 5 seconds still lies far
  // below the 51 that a full transfer would take.
  EXPECT_GE(elapsed, std::chrono::milliseconds(950));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST_F(Loopback, SendWithinNoTimeSendsWhatFitsAndNeverWaits) {
  DefaultSigpipe defaultAction;
  // With a std::string as first argument the 0 is a time bound. The short line fits into the empty
  // buffer, so the call succeeds without waiting.
  EXPECT_TRUE(server.Send(std::string("220 ready\r\n"), 0));
  EXPECT_EQ(client.Receive(), "220 ready\r\n");
  const std::string big(64 << 20, 'x');
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(server.Send(big, 0));
  EXPECT_EQ(platform::LastError(), platform::ErrorTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  // Running out of time does not by itself end the connection.
  EXPECT_TRUE(server.IsConnected());
}

TEST_F(Loopback, LinesFromManyThreadsNeverInterleave) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  const std::string::size_type kLineLength = 100;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      // One letter per thread: 99 equal characters and a line feed, so a line mixed from two
      // senders contains a foreign letter or breaks at the wrong place.
      std::string line(kLineLength - 1, static_cast<char>('A' + t));
      line += '\n';
      for (int i = 0; i < kLines; ++i) server.Send(line);
    });
  }
  std::string received;
  // 4 * 200 * 100 = 80000 bytes.
  const std::string::size_type total = kThreads * kLines * kLineLength;
  EXPECT_TRUE(Eventually([&] {
    while (client.HasData()) received += client.Receive();
    return received.size() >= total;
  }));
  // Joined after the reading, because senders may wait for room in the buffers, and before the
  // next ASSERT, because leaving the test with joinable threads would terminate the process.
  for (std::thread& t : senders) t.join();

  ASSERT_EQ(received.size(), total);
  for (std::string::size_type at = 0; at < total; at += kLineLength) {
    std::string line = received.substr(at, kLineLength);
    ASSERT_EQ(line, std::string(kLineLength - 1, line[0]) + "\n") << "at " << at;
  }
}

TEST_F(Loopback, ConnectToAClosedPortFailsAndEndsTheOldConnection) {
  ListenSocket gone;
  ASSERT_TRUE(gone.Listen(0, "127.0.0.1"));
  uint16_t port = gone.LocalPort();
  // Listening and closing again yields a port that was free a moment ago, where a connect is
  // refused.
  gone.Close();

  EXPECT_FALSE(client.Connect(port, "127.0.0.1"));
  EXPECT_EQ(platform::LastError(), platform::ErrorConnectionRefused);
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(client.WaitHandle(), -1);
  // The earlier connection is given up even though the new connect failed; its other end sees the
  // close.
  EXPECT_TRUE(Eventually([&] { return !server.IsConnected(); }));
}

// A listener whose queue is full drops new connection requests, so a connect stays pending.
class FullBacklog : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener_, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa), 0);
    // A backlog of 0 still admits a connection on Linux, so the queue has to be filled up by hand.
    ASSERT_EQ(listen(listener_, 0), 0);
    socklen_t size = sizeof sa;
    // Writes the chosen port into sa, which the fillers below connect to.
    getsockname(listener_, reinterpret_cast<struct sockaddr*>(&sa), &size);
    port = ntohs(sa.sin_port);
    for (int i = 0; i < 4; ++i) {
      // Non-blocking, because the connects beyond the queue's room would otherwise hold up the
      // setup. The descriptors stay open until TearDown to keep the queue full.
      int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(s, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa);
      fillers_.push_back(s);
    }
  }
  void TearDown() override {
    for (int s : fillers_) close(s);
    close(listener_);
  }

  uint16_t port = 0;

 private:
  int listener_ = -1;
  std::vector<int> fillers_;
};

TEST_F(FullBacklog, ConnectGivesUpAtItsBound) {
  TcpSocket client;
  // 300 ms is the bound on the connect, and -1 passes no descriptor to be woken by.
  EXPECT_FALSE(client.Connect(port, "127.0.0.1", 300, -1));
  EXPECT_EQ(platform::LastError(), platform::ErrorTimedOut);
  EXPECT_FALSE(client.IsConnected());
}

TEST_F(FullBacklog, ConnectIsAbandonedWhenWoken) {
  platform::WakeEvent wake;
  TcpSocket client;
  auto connecting = std::async(std::launch::async, [&] {
    // The bound of 60 seconds lies beyond the 20 seconds of kGuard, so a finish in time must come
    // from the wake event.
    bool ok = client.Connect(port, "127.0.0.1", 60000, wake.Descriptor());
    return std::make_pair(ok, platform::LastError());
  });
  // This may run before the connect has begun to wait; the signal then has to stay pending until
  // it does.
  wake.Signal();
  ASSERT_EQ(connecting.wait_for(kGuard), std::future_status::ready);
  auto [ok, error] = connecting.get();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, platform::ErrorInterrupted);
  EXPECT_FALSE(client.IsConnected());
}

}  // namespace
