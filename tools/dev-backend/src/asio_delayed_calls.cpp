/*
 * Runs a callback once after a delay on an io_context, and reads the system clock.
 */
#include "asio_delayed_calls.hpp"

#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <utility>

namespace vornix::dev_backend {

void AsioDelayedCalls::call_after(std::chrono::milliseconds delay, std::function<void()> call) {
  // Each call gets its own timer, and the handler holds a shared_ptr to it so the timer lives
  // until its wait ends.
  auto timer = std::make_shared<boost::asio::steady_timer>(io_, delay);
  timer->async_wait([timer, call = std::move(call)](const boost::system::error_code& error) {
    // A wait that ends with an error, such as a cancelled timer, skips the call.
    if (!error) call();
  });
}

std::chrono::system_clock::time_point AsioDelayedCalls::now() const {
  return std::chrono::system_clock::now();
}

}  // namespace vornix::dev_backend
