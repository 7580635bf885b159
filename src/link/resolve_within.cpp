#include "link/resolve_within.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>

namespace vornix {

boost::asio::awaitable<Result<boost::asio::ip::tcp::resolver::results_type>> resolve_within(
    boost::asio::any_io_executor executor, const std::string& host, const std::string& port,
    std::chrono::steady_clock::duration limit) {
  using Endpoints = boost::asio::ip::tcp::resolver::results_type;
  // Name resolution takes no deadline of its own; a timer cancels it instead. The timer's handler
  // may run after this returns, so it only holds the resolver weakly.
  const auto resolver = std::make_shared<boost::asio::ip::tcp::resolver>(executor);
  boost::asio::steady_timer deadline{executor, limit};
  deadline.async_wait([watched = std::weak_ptr{resolver}](boost::system::error_code error) {
    if (const auto still_resolving = watched.lock(); still_resolving && !error) still_resolving->cancel();
  });
  auto [error, endpoints] = co_await resolver->async_resolve(
      host, port, boost::asio::as_tuple(boost::asio::use_awaitable));
  deadline.cancel();
  if (error) co_return failure<Endpoints>(error.message());
  co_return success(std::move(endpoints));
}

}  // namespace vornix
