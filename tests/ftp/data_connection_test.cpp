// The division of the bandwidth limits among transferring sessions, and the pacing budget.

#include "ftp/data_connection.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "ftp/transfer_thread.h"
#include "platform/clock.h"
#include "runtime/server.h"
#include "tests/ftp/ftp_session_fixture.h"

namespace {

// A user limit of 0 means no limit of its own, so the even part applies. Otherwise the smaller
// value wins: 5 of 10 gives 5, 20 of 10 gives 10. An even part of 0 is raised to 1, since a share
// of 0 would mean unpaced.
TEST(CappedShare, UserLimitCapsTheEvenPartNeverBelowOne) {
  const struct {
    std::uint32_t user, even, share;
  } cases[] = {{0, 10, 10}, {5, 10, 5}, {20, 10, 10}, {10, 10, 10}, {0, 0, 1}, {3, 0, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(ftp::CappedShare(c.user, c.even), c.share) << c.user << " of " << c.even;
  }
}

TEST(BlockForShare, SmallSharesShrinkTheBlock) {
  // The block is the share times 1024 bytes, at most 8192: 7 gives 7168, 20 gives 8192. Share 0,
  // the unpaced case, takes the full block.
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0, 8192}, {1, 1024}, {4, 4096},
                                                           {7, 7168}, {8, 8192}, {20, 8192}};
  for (const auto& [share, block] : cases) EXPECT_EQ(ftp::BlockForShare(share), block) << share;
}

struct ShareCase {
  const char* name;
  // 0 stands for no limit, here and in userLimits.
  std::int32_t serverLimit;
  std::vector<std::int32_t> userLimits;   // one user and one session each
  std::vector<std::uint16_t> states;      // TransferState of each session
  std::vector<std::uint32_t> downShares;  // after the first session's UpdateDownShare
};

class Shares : public ftp_testing::SessionFixture,
               public ::testing::WithParamInterface<ShareCase> {};

TEST_P(Shares, DivideTheServerLimit) {
  const ShareCase& c = GetParam();
  server_.Options.MaxDownSpeed = c.serverLimit;
  std::vector<model::UserNode*> users;
  for (std::size_t i = 0; i < c.userLimits.size(); ++i) {
    users.push_back(&AddUser("user" + std::to_string(i), "pw"));
    users.back()->MaxDownSpeed = c.userLimits[i];
  }
  std::vector<runtime::Session*> sessions;
  {
    std::lock_guard<std::recursive_mutex> lock(server_.SessionsLock);
    for (std::size_t i = 0; i < c.userLimits.size(); ++i) {
      // The addresses stored below are used after further emplace_back calls, so the container
      // must not move its elements when it grows.
      runtime::Session& s = server_.Sessions.emplace_back();
      s.Server = &server_;
      s.User = users[i];
      s.TransferState = c.states[i];
      s.DownShare = 777;  // left alone unless recomputed
      sessions.push_back(&s);
    }
  }
  // With a server limit, one call updates every transferring session: 20 over two sessions is 10
  // each, and a user limit of 5 lowers that one to 5 without raising the other. Uploads count in
  // the division, idle sessions do not. Without a server limit only the calling session is
  // written, so the second one keeps 777.
  ftp::UpdateDownShare(*sessions[0]);
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    EXPECT_EQ(sessions[i]->DownShare.load(), c.downShares[i]) << "session " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Shares,
    ::testing::Values(ShareCase{"OneDownload", 20, {20}, {1}, {20}},
                      ShareCase{"TwoDownloadsHalve", 20, {20, 20}, {1, 1}, {10, 10}},
                      ShareCase{"UploadCountsToo", 20, {20, 20}, {1, 2}, {10, 10}},
                      ShareCase{"UserCapAndUncapped", 20, {5, 0}, {1, 1}, {5, 10}},
                      ShareCase{
                          "IdleSessionsKeepTheirShare", 20, {20, 20, 20}, {1, 0, 1}, {10, 777, 10}},
                      ShareCase{"MoreSessionsThanKBGetOne", 2, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}},
                      ShareCase{"NoServerLimitUsesTheUserLimitOnly", 0, {50, 9}, {1, 1}, {50, 777}},
                      ShareCase{"NoLimitsAtAll", 0, {0}, {1}, {0}},
                      ShareCase{"NothingTransfersNothingChanges", 20, {20}, {0}, {777}}),
    [](const ::testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

class Pacing : public ftp_testing::SessionFixture {
 protected:
  // This session is not entered in the server's list; Throttle receives it directly.
  runtime::Session session_;
};

TEST_F(Pacing, BlocksGoOutUntilTheBudgetIsUsedThenTheSecondEnds) {
  session_.Server = &server_;
  ftp::ThrottleState state;
  state.Budget = 20 * 1024;
  // The running second ends in 200 ms, which bounds the wait of the third call.
  state.Deadline = platform::TickCount() + 200;
  ftp::Throttle(session_, state, 8192, 20);
  ftp::Throttle(session_, state, 8192, 20);
  EXPECT_EQ(state.Budget, 4096);  // two blocks within the budget: no wait, no new second
  std::uint64_t deadline = state.Deadline;
  // 20480 less two blocks of 8192 leaves 4096, so this block takes the budget to -4096. After the
  // wait the budget is a full 20480 again; the overdraft is not carried over.
  ftp::Throttle(session_, state, 8192, 20);  // the third overdraws: the second's end is awaited
  EXPECT_EQ(state.Budget, 20 * 1024);
  // The tick count may read up to 15 ms short of the deadline and still pass.
  EXPECT_GE(platform::TickCount() + 15, deadline);
  EXPECT_GT(state.Deadline, deadline);
}

TEST_F(Pacing, ShareZeroIsUnpacedAndAStopEndsTheWait) {
  session_.Server = &server_;
  ftp::ThrottleState state;
  state.Budget = 1;
  state.Deadline = platform::TickCount() + 600000;
  ftp::Throttle(session_, state, 8192, 0);
  EXPECT_EQ(state.Budget, 1);
  // The flag is set before the call, so the wait ends at once. The budget stays at 1 - 8192 =
  // -8191: the block was charged, but no new second was begun.
  session_.TransferStopRequested = true;
  ftp::Throttle(session_, state, 8192, 1);  // would wait ten minutes without the stop request
  EXPECT_LT(state.Budget, 0);
}

}  // namespace
