#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/strand.hpp>

namespace vornix {

// The strand one link's tasks run on. Made over the io_context's own executor when `runtime`
// holds one: a strand over the type-erased executor erases the type twice, and every step of
// every socket operation then pays for copying and dispatching through both layers.
inline boost::asio::any_io_executor make_link_strand(const boost::asio::any_io_executor& runtime) {
  if (const auto* context = runtime.target<boost::asio::io_context::executor_type>()) {
    return boost::asio::make_strand(*context);
  }
  return boost::asio::make_strand(runtime);
}

}  // namespace vornix
