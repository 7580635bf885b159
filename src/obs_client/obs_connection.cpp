#include "obs_client/obs_connection.hpp"

#include "common/resolve_within.hpp"
#include "common/tcp_keep_alive.hpp"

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

// How much of a message one read takes in.
constexpr std::size_t read_part = 1024 * 1024;

// Bounds the close handshake, during which OBS may never answer.
constexpr std::chrono::seconds close_limit{1};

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
  // Capped, so that growing by doubling never reserves much more than the largest message.
  beast::flat_buffer buffer{obs_message_max + read_part};
};

ObsConnection::ObsConnection(std::unique_ptr<Stream> stream, WriteDeadline write_deadline)
    : stream_{std::move(stream)},
      write_deadline_{write_deadline},
      // The watch is this connection's own member: it never calls back once the connection has gone.
      write_watch_{stream_->socket.get_executor(), [this] { drop(); }},
      queue_changes_{stream_->socket.get_executor()},
      close_watch_{stream_->socket.get_executor(), close_limit, [this] { drop(); }} {
  // Control frames surface only while a read runs, and a read runs only while its reader holds
  // this connection: `this` outlives every call.
  stream_->socket.control_callback([this](websocket::frame_type kind, beast::string_view) {
    if (kind != websocket::frame_type::close) return;
    obs_sent_close_ = true;
    close_watch_.peer_closed();
  });
}

ObsConnection::~ObsConnection() = default;

asio::awaitable<Result<std::shared_ptr<ObsConnection>>> ObsConnection::open(
    asio::any_io_executor executor, std::string_view host, std::uint16_t port,
    std::chrono::steady_clock::duration limit, WriteDeadline write_deadline) {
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
  enable_tcp_keep_alive(beast::get_lowest_layer(socket).socket());
  // The size of OBS's messages is bounded in read_text(), where going over it ends the connection
  // at once.
  socket.read_message_max(0);

  // OBS gets the bare opening request: no user agent, no subprotocol, nothing else.
  socket.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
  auto [upgrade_error] =
      co_await socket.async_handshake(address->host + ":" + address->port, "/", use_tuple);
  if (upgrade_error) co_return failure<Opened>(upgrade_error.message());

  co_return success(Opened{new ObsConnection{std::move(stream), write_deadline}});
}

void ObsConnection::stay_open() {
  beast::get_lowest_layer(stream_->socket).expires_never();
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = close_limit;
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  stream_->socket.set_option(timeouts);
}

asio::awaitable<boost::system::result<std::string, ObsReadEnd>> ObsConnection::read_text() {
  using Kind = ObsReadEnd::Kind;
  stream_->buffer.clear();
  auto& socket = stream_->socket;
  // Read in parts and counted here: when the WebSocket layer enforces the limit itself, it first
  // waits for OBS to stop sending the oversized message, and then reports a reset instead.
  do {
    auto [error, size] = co_await socket.async_read_some(stream_->buffer, read_part, use_tuple);
    if (error == websocket::error::closed || (error && obs_sent_close_)) {
      const auto code = static_cast<std::uint16_t>(socket.reason().code);
      co_return ObsReadEnd{Kind::closed, code == websocket::close_code::none ? std::nullopt : std::optional{code},
                           error.message()};
    }
    if (error) co_return ObsReadEnd{Kind::failed, {}, error.message()};
    if (stream_->buffer.size() > obs_message_max) co_return ObsReadEnd{Kind::too_big, {}, "message too big"};
  } while (!socket.is_message_done());
  if (!socket.got_text()) co_return ObsReadEnd{Kind::not_text, {}, "binary message"};
  co_return beast::buffers_to_string(stream_->buffer.data());
}

asio::awaitable<bool> ObsConnection::write_text(std::string text) {
  stream_->socket.text(true);
  auto [error, size] = co_await stream_->socket.async_write(asio::buffer(text), use_tuple);
  co_return !error;
}

bool ObsConnection::enqueue(std::string text) {
  if (ended_ || closing_ || write_queue_full()) return false;
  queued_bytes_ += text.size();
  queued_.push_back(std::move(text));
  queue_changes_.notify();
  return true;
}

bool ObsConnection::write_queue_full() const {
  return queued_.size() >= obs_write_queue_max && queued_bytes_ >= obs_write_queue_bytes;
}

asio::awaitable<void> ObsConnection::write_queued() {
  const auto self = shared_from_this();
  while (!ended_) {
    if (queued_.empty()) {
      if (closing_) {
        co_await stream_->socket.async_close(websocket::close_code::none, use_tuple);
        break;
      }
      co_await queue_changes_.wait();
      continue;
    }
    const std::string text = std::move(queued_.front());
    queued_.pop_front();
    queued_bytes_ -= text.size();
    // OBS that stops reading fills the socket's buffers; the write would then wait for ever.
    const auto write = write_watch_.start(write_deadline_.for_message(text.size()));
    stream_->socket.text(true);
    auto [error, size] = co_await stream_->socket.async_write(asio::buffer(text), use_tuple);
    if (error) break;
  }
  drop();
}

void ObsConnection::close_soon() {
  if (ended_ || closing_) return;
  closing_ = true;
  queued_.clear();
  queued_bytes_ = 0;
  queue_changes_.notify();
  // The close frame, and whatever write is still under way, have this long in all.
  closing_write_.emplace(write_watch_.start(close_limit));
}

void ObsConnection::drop() {
  if (std::exchange(ended_, true)) return;
  boost::system::error_code ignored;
  auto& socket = beast::get_lowest_layer(stream_->socket).socket();
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
  queue_changes_.notify();
}

}  // namespace vornix
