#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>

namespace vornix::bench {

// Waits without holding up the bench's loop, where its peers of the agent run.
inline boost::asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration time) {
  boost::asio::steady_timer timer{co_await boost::asio::this_coro::executor, time};
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// Polls `condition` until it holds; false when it still does not after `limit`.
template <class Condition>
boost::asio::awaitable<bool> eventually(Condition condition, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) co_return false;
    co_await sleep_for(std::chrono::milliseconds{2});
  }
  co_return true;
}

}  // namespace vornix::bench
