#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace vornix {

// Makes a silently dead network show as a failed socket within about a minute, on Linux and on
// macOS: keep-alive probes after 30 s of silence, every 10 s, given up after 3 unanswered ones;
// and data written but not acknowledged for 60 s ends the connection too, so a write into a dead
// network cannot wait for the kernel's retransmissions (about 15 minutes).
void enable_tcp_keep_alive(boost::asio::ip::tcp::socket& socket);

}  // namespace vornix
