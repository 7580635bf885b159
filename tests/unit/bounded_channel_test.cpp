#include "async/bounded_channel.hpp"

#include "support/run_coroutine.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "async/spawn_task.hpp"

namespace vornix {
namespace {

// The tasks take what they use as parameters: a coroutine lambda's captures live in the closure,
// which is gone once the task first waits.

TEST(BoundedChannel, DeliversInOrderAndMakesTheSenderWaitWhileFull) {
  boost::asio::io_context io;
  auto channel = make_bounded_channel<int>(io.get_executor());
  int sent = 0;
  spawn_task(io, [](ChannelSender<int> sender, int& count) -> boost::asio::awaitable<void> {
    for (int i = 0; i < static_cast<int>(channel_capacity) + 1; ++i) {
      co_await sender.send(i);
      ++count;
    }
  }(channel.sender, sent));

  io.poll();
  EXPECT_EQ(sent, static_cast<int>(channel_capacity)) << "the last send waits for room";

  std::vector<int> received;
  for (std::size_t i = 0; i <= channel_capacity; ++i) {
    received.push_back(*testing::run_coroutine(io, channel.receiver.receive()));
  }
  io.poll();
  EXPECT_EQ(sent, static_cast<int>(channel_capacity) + 1);
  for (int i = 0; i <= static_cast<int>(channel_capacity); ++i) EXPECT_EQ(received[static_cast<std::size_t>(i)], i);
}

TEST(BoundedChannel, ASendFailsOnceTheReceiverHasGone) {
  boost::asio::io_context io;
  auto channel = make_bounded_channel<int>(io.get_executor());
  EXPECT_TRUE(testing::run_coroutine(io, channel.sender.send(1)));

  { auto gone = std::move(channel.receiver); }

  EXPECT_FALSE(testing::run_coroutine(io, channel.sender.send(2)));
}

TEST(BoundedChannel, ASenderWaitingForRoomLearnsThatTheReceiverHasGone) {
  boost::asio::io_context io;
  auto channel = make_bounded_channel<int>(io.get_executor(), 1);
  std::optional<bool> second_send;
  spawn_task(io, [](ChannelSender<int> sender, std::optional<bool>& second) -> boost::asio::awaitable<void> {
    co_await sender.send(1);
    second = co_await sender.send(2);
  }(channel.sender, second_send));
  io.poll();
  ASSERT_FALSE(second_send.has_value());

  { auto gone = std::move(channel.receiver); }
  io.poll();

  EXPECT_EQ(second_send, false);
}

TEST(BoundedChannel, SendWithinGivesUpOnlyWhenNoRoomAppearsInTime) {
  using namespace std::chrono_literals;
  boost::asio::io_context io;
  auto channel = make_bounded_channel<int>(io.get_executor(), 1);
  ASSERT_TRUE(testing::run_coroutine(io, channel.sender.send(1)));

  EXPECT_FALSE(testing::run_coroutine(io, channel.sender.send_within(2, 50ms))) << "full throughout";

  std::optional<bool> delivered;
  spawn_task(io, [](ChannelSender<int> sender, std::optional<bool>& result) -> boost::asio::awaitable<void> {
    result = co_await sender.send_within(3, 10s);
  }(channel.sender, delivered));
  io.poll();
  EXPECT_EQ(*testing::run_coroutine(io, channel.receiver.receive()), 1);
  EXPECT_EQ(*testing::run_coroutine(io, channel.receiver.receive()), 3) << "the one given up is gone";
  EXPECT_EQ(delivered, true);
}

}  // namespace
}  // namespace vornix
