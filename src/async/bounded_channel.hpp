#pragma once

#include "async/arrival_signal.hpp"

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
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace vornix {

// Every queue between the agent's tasks holds this many unread messages before senders wait.
inline constexpr std::size_t channel_capacity = 32;

namespace detail {

template <class T>
struct ChannelCore {
  ChannelCore(boost::asio::any_io_executor executor, std::size_t capacity)
      : queue{std::move(executor), capacity} {}

  void notify_arrival() {
    std::shared_ptr<ArrivalSignal> signal;
    {
      std::scoped_lock lock{mutex};
      signal = arrivals;
    }
    if (signal) signal->notify();
  }

  boost::asio::experimental::concurrent_channel<void(boost::system::error_code, T)> queue;
  std::mutex mutex;
  std::shared_ptr<ArrivalSignal> arrivals;
};

}  // namespace detail

// The sending end of a bounded first-in-first-out queue. Copies share the queue and may be used
// from any thread.
template <class T>
class ChannelSender {
 public:
  explicit ChannelSender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}

  // Waits while the queue is full. False when the receiving end has gone, so the message is lost.
  boost::asio::awaitable<bool> send(T message) const {
    auto [error] = co_await core_->queue.async_send(boost::system::error_code{}, std::move(message),
                                                    boost::asio::as_tuple(boost::asio::use_awaitable));
    if (!error) core_->notify_arrival();
    co_return !error;
  }

  // Sends only when there is room now: for a sender that must not wait on this queue. False when
  // the queue is full or the receiving end has gone; the message is then left as it was.
  bool try_send(T&& message) const {
    if (!core_->queue.try_send(boost::system::error_code{}, std::move(message))) return false;
    core_->notify_arrival();
    return true;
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
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

// The one receiving end. Destroying it closes the queue, so senders learn that nobody listens.
template <class T>
class ChannelReceiver {
 public:
  explicit ChannelReceiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
    if (this != &other) {
      close();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  ChannelReceiver(const ChannelReceiver&) = delete;
  ChannelReceiver& operator=(const ChannelReceiver&) = delete;
  ~ChannelReceiver() { close(); }

  // The next message, or nothing once the queue is closed.
  boost::asio::awaitable<std::optional<T>> receive() {
    auto [error, message] =
        co_await core_->queue.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (error) co_return std::nullopt;
    co_return std::optional<T>{std::move(message)};
  }

  // Whether a message is waiting.
  bool has_waiting() const { return core_->queue.ready(); }

  // The next message if one is waiting; never waits.
  std::optional<T> try_receive() {
    std::optional<T> taken;
    core_->queue.try_receive([&taken](boost::system::error_code error, T message) {
      if (!error) taken = std::move(message);
    });
    return taken;
  }

  // From now on every message sent wakes `signal`: for a task that waits on several channels.
  void notify_arrivals_to(std::shared_ptr<ArrivalSignal> signal) {
    std::scoped_lock lock{core_->mutex};
    core_->arrivals = std::move(signal);
  }

 private:
  void close() {
    if (!core_) return;
    // Closing alone would release only waiting receivers; cancelling first releases the senders
    // that wait for room, and they learn that the message was not taken.
    core_->queue.cancel();
    core_->queue.close();
  }

  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
struct BoundedChannel {
  ChannelSender<T> sender;
  ChannelReceiver<T> receiver;
};

template <class T>
BoundedChannel<T> make_bounded_channel(boost::asio::any_io_executor executor,
                                       std::size_t capacity = channel_capacity) {
  auto core = std::make_shared<detail::ChannelCore<T>>(std::move(executor), capacity);
  return {ChannelSender<T>{core}, ChannelReceiver<T>{core}};
}

}  // namespace vornix
