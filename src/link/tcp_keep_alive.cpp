#include "link/tcp_keep_alive.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace vornix {

namespace {

constexpr int idle_seconds = 30;
constexpr int probe_interval_seconds = 10;
constexpr int probe_count = 3;
constexpr int unacknowledged_limit_seconds = 60;

void set_tcp_option(int socket, int option, int value) {
  // A kernel without the option keeps its default; the link still works.
  ::setsockopt(socket, IPPROTO_TCP, option, &value, sizeof value);
}

}  // namespace

void enable_tcp_keep_alive(boost::asio::ip::tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.set_option(boost::asio::socket_base::keep_alive{true}, ignored);
  const int native = socket.native_handle();
#if defined(__APPLE__)
  // macOS names the idle time TCP_KEEPALIVE and bounds unacknowledged data with
  // TCP_RXT_CONNDROPTIME, in seconds.
  set_tcp_option(native, TCP_KEEPALIVE, idle_seconds);
  set_tcp_option(native, TCP_KEEPINTVL, probe_interval_seconds);
  set_tcp_option(native, TCP_KEEPCNT, probe_count);
  set_tcp_option(native, TCP_RXT_CONNDROPTIME, unacknowledged_limit_seconds);
#else
  set_tcp_option(native, TCP_KEEPIDLE, idle_seconds);
  set_tcp_option(native, TCP_KEEPINTVL, probe_interval_seconds);
  set_tcp_option(native, TCP_KEEPCNT, probe_count);
  // Linux counts TCP_USER_TIMEOUT in milliseconds.
  set_tcp_option(native, TCP_USER_TIMEOUT, unacknowledged_limit_seconds * 1000);
#endif
}

}  // namespace vornix
