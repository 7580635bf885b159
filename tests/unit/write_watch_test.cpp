// One timer watching a connection's writes: a write that finishes in time is never reported, one
// that stalls is reported once, and a short write after a long one is held to its own deadline.

#include "link/write_deadline.hpp"
#include "support/loop_test.hpp"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>

#include <optional>

namespace vornix {
namespace {

using namespace std::chrono_literals;

class WriteWatchTest : public testing::LoopTest {
 protected:
  // The loop would stop for good whenever the watch's timer is all it has to do.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running{io.get_executor()};
  int expired = 0;
  WriteWatch watch{io.get_executor(), [this] { ++expired; }};
};

TEST_F(WriteWatchTest, ReportsOnlyAWriteStillUnfinishedAtItsDeadline) {
  {
    const auto finished_in_time = watch.start(30ms);
  }
  run_for(80ms);
  EXPECT_EQ(expired, 0);

  const auto stalled = watch.start(30ms);
  ASSERT_TRUE(run_until([this] { return expired > 0; }));
  run_for(80ms);
  EXPECT_EQ(expired, 1);
}

TEST_F(WriteWatchTest, HoldsAShortWriteToItsOwnDeadlineAfterALongOne) {
  {
    const auto long_write = watch.start(1h);
  }
  const auto short_write = watch.start(30ms);
  ASSERT_TRUE(run_until([this] { return expired > 0; })) << "woken only at the long write's deadline";
}

TEST_F(WriteWatchTest, AWriteThatEndsAfterALaterOneStartedLeavesItWatched) {
  std::optional<WriteWatch::Write> earlier{watch.start(1h)};
  const auto later = watch.start(30ms);
  earlier.reset();
  ASSERT_TRUE(run_until([this] { return expired > 0; }));
}

TEST_F(WriteWatchTest, NeverCallsBackOnceTheWatchIsGone) {
  int calls = 0;
  std::optional<WriteWatch> gone{std::in_place, io.get_executor(), [&calls] { ++calls; }};
  const auto stalled = gone->start(10ms);
  gone.reset();
  run_for(60ms);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace vornix
