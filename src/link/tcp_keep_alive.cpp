/*
 * Turns on keep-alive for a TCP socket, then applies the platform's default keep-alive settings to
 * its native handle.
 */
#include "link/tcp_keep_alive.hpp"

#include "platform/platform.hpp"

namespace vornix {

void enable_tcp_keep_alive(boost::asio::ip::tcp::socket& socket) {
  // A failure to set the option is ignored, and the platform settings are applied regardless.
  boost::system::error_code ignored;
  socket.set_option(boost::asio::socket_base::keep_alive{true}, ignored);
  platform::set_tcp_keep_alive(socket.native_handle(), platform::TcpKeepAlive{});
}

}  // namespace vornix
