/*
 * Limits the bytes held at once. take retries try_take until the request fits or the deadline
 * passes. A lease's bytes go back when its last copy is destroyed, and give_back then signals
 * returns_, which take waits on alongside the deadline.
 */
#include "forwarding/byte_budget.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>

namespace vornix {

struct ByteLease::Held {
  Held(std::shared_ptr<ByteBudget> budget_, std::size_t bytes_) : budget{std::move(budget_)}, bytes{bytes_} {}
  ~Held() { budget->give_back(bytes); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  std::shared_ptr<ByteBudget> budget;
  std::size_t bytes;
};

ByteLease::ByteLease(std::shared_ptr<ByteBudget> budget, std::size_t bytes)
    : held_{std::make_shared<Held>(std::move(budget), bytes)} {}

ByteBudget::ByteBudget(boost::asio::any_io_executor executor, std::size_t limit)
    : limit_{limit}, returns_{std::move(executor)} {}

boost::asio::awaitable<std::optional<ByteLease>> ByteBudget::take(
    std::size_t bytes, std::chrono::steady_clock::duration patience) {
  namespace asio = boost::asio;
  using namespace asio::experimental::awaitable_operators;
  // The timer is set once, so the patience covers all retries together, not each wait.
  asio::steady_timer deadline{co_await asio::this_coro::executor, patience};
  for (;;) {
    if (try_take(bytes)) co_return ByteLease{shared_from_this(), bytes};
    const auto woken = co_await (returns_.wait() ||
                                 deadline.async_wait(asio::as_tuple(asio::use_awaitable)));
    // Index 1 means the deadline fired first; nothing was taken, so nothing needs returning.
    if (woken.index() == 1) co_return std::nullopt;
  }
}

std::size_t ByteBudget::held() const {
  std::scoped_lock lock{mutex_};
  return held_;
}

bool ByteBudget::try_take(std::size_t bytes) {
  std::scoped_lock lock{mutex_};
  // An empty budget admits any size. With a 1000-byte limit, 1500 bytes are taken when nothing is
  // held, while a later 300 waits until held falls to 700 or less.
  if (held_ != 0 && held_ + bytes > limit_) return false;
  held_ += bytes;
  return true;
}

void ByteBudget::give_back(std::size_t bytes) {
  {
    std::scoped_lock lock{mutex_};
    held_ -= bytes;
  }
  returns_.notify();
}

}  // namespace vornix
