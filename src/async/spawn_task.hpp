#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>

#include <exception>
#include <utility>

namespace vornix {

// Starts a coroutine that nobody waits for. Tasks handle their own errors; whatever still escapes
// one is a bug, and it ends that task only, never the agent.
template <class ExecutorOrContext, class T>
void spawn_task(ExecutorOrContext&& where, boost::asio::awaitable<T> task) {
  boost::asio::co_spawn(std::forward<ExecutorOrContext>(where), std::move(task),
                        [](std::exception_ptr, auto&&...) {});
}

}  // namespace vornix
