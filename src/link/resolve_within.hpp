#pragma once

#include "vocabulary/result.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <string>

namespace vornix {

// Resolves a host name, giving up after `limit`; the error is the resolver's description.
boost::asio::awaitable<Result<boost::asio::ip::tcp::resolver::results_type>> resolve_within(
    boost::asio::any_io_executor executor, const std::string& host, const std::string& port,
    std::chrono::steady_clock::duration limit);

}  // namespace vornix
