#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace vornix::testing {

// Runs the io_context until `task` finishes and answers its result. The limit only guards
// against a hang; it is no measure of speed.
template <class T>
T run_coroutine(boost::asio::io_context& io, boost::asio::awaitable<T> task,
                std::chrono::seconds limit = std::chrono::seconds{10}) {
  auto result = boost::asio::co_spawn(io, std::move(task), boost::asio::use_future);
  io.restart();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (result.wait_for(std::chrono::seconds{0}) != std::future_status::ready) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error{"coroutine hung"};
    io.run_one_for(std::chrono::milliseconds{50});
  }
  return result.get();
}

}  // namespace vornix::testing
