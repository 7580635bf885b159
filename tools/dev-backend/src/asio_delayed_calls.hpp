#pragma once

#include "delayed_calls.hpp"

#include <boost/asio/io_context.hpp>

namespace vornix::dev_backend {

// Delayed calls on the server's io_context, and the system's clock. A call whose time has not
// come when the context stops is never made.
class AsioDelayedCalls final : public DelayedCalls {
 public:
  explicit AsioDelayedCalls(boost::asio::io_context& io) : io_{io} {}

  void call_after(std::chrono::milliseconds delay, std::function<void()> call) override;
  std::chrono::system_clock::time_point now() const override;

 private:
  boost::asio::io_context& io_;
};

}  // namespace vornix::dev_backend
