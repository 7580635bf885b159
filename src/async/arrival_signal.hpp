#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace vornix {

// Wakes the one task that waits on several channels at once. An arrival while nobody waits is
// remembered, so a wake-up is never missed; a wake-up may find nothing new.
//
// Racing receives on several channels with `||` would lose messages: every receive that finds a
// message takes it, and the operator keeps only the first. Waiting on this signal instead, and
// then trying each channel without waiting, takes exactly one message at a time.
class ArrivalSignal {
 public:
  explicit ArrivalSignal(boost::asio::any_io_executor executor) : tokens_{std::move(executor), 1} {}

  void notify() { tokens_.try_send(boost::system::error_code{}); }

  boost::asio::awaitable<void> wait() {
    co_await tokens_.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
  }

 private:
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> tokens_;
};

}  // namespace vornix
