#pragma once

#include "async/arrival_signal.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>

namespace vornix {

class ByteBudget;

// Bytes held from a ByteBudget; given back when the last copy of the lease is destroyed.
class ByteLease {
 public:
  ByteLease() = default;
  ByteLease(std::shared_ptr<ByteBudget> budget, std::size_t bytes);

 private:
  struct Held;
  std::shared_ptr<Held> held_;
};

// Bounds the bytes that messages waiting in a queue may hold together, whatever their number. A
// message larger than the whole budget still passes when nothing else is held, so that every
// message the link accepts can travel.
class ByteBudget : public std::enable_shared_from_this<ByteBudget> {
 public:
  ByteBudget(boost::asio::any_io_executor executor, std::size_t limit);

  // Waits until `bytes` fit, at most `patience`; nothing when they did not fit in time.
  boost::asio::awaitable<std::optional<ByteLease>> take(std::size_t bytes,
                                                        std::chrono::steady_clock::duration patience);

  std::size_t held() const;

 private:
  friend class ByteLease;
  bool try_take(std::size_t bytes);
  void give_back(std::size_t bytes);

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::size_t held_ = 0;
  ArrivalSignal returns_;
};

}  // namespace vornix
