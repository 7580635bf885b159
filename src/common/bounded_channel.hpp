#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace vornix {

// Every queue between the agent's tasks holds this many unread messages before senders wait.
inline constexpr std::size_t channel_capacity = 32;

namespace detail {
template <class T>
using concurrent_channel =
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code, T)>;
}  // namespace detail

// The sending end of a bounded first-in-first-out queue. Copies share the queue and may be used
// from any thread.
template <class T>
class ChannelSender {
 public:
  explicit ChannelSender(std::shared_ptr<detail::concurrent_channel<T>> channel)
      : channel_(std::move(channel)) {}

  // Waits while the queue is full. False when the receiving end has gone, so the message is lost.
  boost::asio::awaitable<bool> send(T message) const {
    auto [error] = co_await channel_->async_send(boost::system::error_code{}, std::move(message),
                                                 boost::asio::as_tuple(boost::asio::use_awaitable));
    co_return !error;
  }

  // As send, but gives the message up when no room appears within `limit`: for a sender that
  // must not stall for good behind a receiver that has stopped reading.
  boost::asio::awaitable<bool> send_within(T message,
                                           std::chrono::steady_clock::duration limit) const {
    using namespace boost::asio::experimental::awaitable_operators;
    boost::asio::steady_timer timer{co_await boost::asio::this_coro::executor, limit};
    const auto first = co_await (send(std::move(message)) ||
                                 timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable)));
    co_return first.index() == 0 && std::get<0>(first);
  }

 private:
  std::shared_ptr<detail::concurrent_channel<T>> channel_;
};

// The one receiving end. Destroying it closes the queue, so senders learn that nobody listens.
template <class T>
class ChannelReceiver {
 public:
  explicit ChannelReceiver(std::shared_ptr<detail::concurrent_channel<T>> channel)
      : channel_(std::move(channel)) {}
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
    if (this != &other) {
      close();
      channel_ = std::move(other.channel_);
    }
    return *this;
  }
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  ~ChannelReceiver() { close(); }

  // The next message, or nothing once the queue is closed.
  boost::asio::awaitable<std::optional<T>> receive() {
    auto [error, message] =
        co_await channel_->async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (error) co_return std::nullopt;
    co_return std::optional<T>{std::move(message)};
  }

 private:
  void close() {
    if (!channel_) return;
    // Closing alone would release only waiting receivers; cancelling first releases the senders
    // that wait for room, and they learn that the message was not taken.
    channel_->cancel();
    channel_->close();
  }

  std::shared_ptr<detail::concurrent_channel<T>> channel_;
};

template <class T>
struct BoundedChannel {
  ChannelSender<T> sender;
  ChannelReceiver<T> receiver;
};

template <class T>
BoundedChannel<T> make_bounded_channel(boost::asio::any_io_executor executor,
                                       std::size_t capacity = channel_capacity) {
  auto channel = std::make_shared<detail::concurrent_channel<T>>(std::move(executor), capacity);
  return {ChannelSender<T>{channel}, ChannelReceiver<T>{channel}};
}

}  // namespace vornix
