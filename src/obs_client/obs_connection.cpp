#include "obs_client/obs_connection.hpp"

#include "common/resolve_within.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>

#include <utility>

namespace vornix {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Bounds the close handshake, during which OBS may never answer.
constexpr std::chrono::seconds close_limit{5};

struct Address {
  std::string host;
  std::string port;
};

// The host is used exactly as given, so an IPv6 address without brackets, or a host with a
// space, makes an address that does not parse.
Result<Address> parse_address(std::string_view host, std::uint16_t port) {
  const std::string text = "ws://" + std::string{host} + ":" + std::to_string(port);
  const auto url = boost::urls::parse_uri(text);
  if (!url) return failure<Address>("invalid URL " + text + ": " + url.error().message());
  if (url->host_address().empty() || url->port() != std::to_string(port)) {
    return failure<Address>("invalid URL " + text + ": no host and port");
  }
  return Address{url->host_address(), std::string{url->port()}};
}

}  // namespace

struct ObsConnection::Stream {
  explicit Stream(asio::any_io_executor executor) : socket{std::move(executor)} {}

  websocket::stream<beast::tcp_stream> socket;
  beast::flat_buffer buffer;
};

ObsConnection::ObsConnection(std::unique_ptr<Stream> stream) : stream_{std::move(stream)} {}

ObsConnection::~ObsConnection() = default;

asio::awaitable<Result<std::shared_ptr<ObsConnection>>> ObsConnection::open(
    asio::any_io_executor executor, std::string_view host, std::uint16_t port,
    std::chrono::steady_clock::duration limit) {
  using Opened = std::shared_ptr<ObsConnection>;
  const auto address = parse_address(host, port);
  if (!address) co_return failure<Opened>(address.error());

  const auto endpoints = co_await resolve_within(executor, address->host, address->port, limit);
  if (!endpoints) co_return failure<Opened>(endpoints.error());

  auto stream = std::make_unique<Stream>(executor);
  auto& socket = stream->socket;
  beast::get_lowest_layer(socket).expires_after(limit);
  auto [connect_error, endpoint] =
      co_await beast::get_lowest_layer(socket).async_connect(*endpoints, use_tuple);
  if (connect_error) co_return failure<Opened>(connect_error.message());

  // OBS gets the bare opening request: no user agent, no subprotocol, nothing else.
  socket.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
  auto [upgrade_error] =
      co_await socket.async_handshake(address->host + ":" + address->port, "/", use_tuple);
  if (upgrade_error) co_return failure<Opened>(upgrade_error.message());

  co_return success(Opened{new ObsConnection{std::move(stream)}});
}

void ObsConnection::stay_open() {
  beast::get_lowest_layer(stream_->socket).expires_never();
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = close_limit;
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  stream_->socket.set_option(timeouts);
}

asio::awaitable<std::optional<std::string>> ObsConnection::read_text() {
  stream_->buffer.clear();
  auto [error, size] = co_await stream_->socket.async_read(stream_->buffer, use_tuple);
  if (error || !stream_->socket.got_text()) co_return std::nullopt;
  co_return beast::buffers_to_string(stream_->buffer.data());
}

asio::awaitable<bool> ObsConnection::write_text(std::string text) {
  stream_->socket.text(true);
  auto [error, size] = co_await stream_->socket.async_write(asio::buffer(text), use_tuple);
  co_return !error;
}

asio::awaitable<void> ObsConnection::close() {
  co_await stream_->socket.async_close(websocket::close_code::none, use_tuple);
}

}  // namespace vornix
