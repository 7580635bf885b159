/*
 * Opens a WebSocket connection to a ws or wss URL and wraps it for one reader and one writer. open
 * parses the URL into a Target and resolves the name within the limit. It then connects TCP under
 * one overall deadline, runs the TLS handshake for wss and the upgrade with the request's headers,
 * and turns 401, 403 and other errors into RelayOpenFailure kinds. A shared Stream holds the plain
 * or TLS socket, the read buffer and two flags. The connection and its watches' callbacks all
 * reach it, so a stalled write or a lingering server close can drop the socket under a pending
 * read, which then reports why.
 */
#include "relay_client/relay_connection.hpp"

#include "common/resolve_within.hpp"
#include "common/tcp_keep_alive.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/url/parse.hpp>

#include <utility>

namespace vornix {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
// Makes each awaited operation hand back its error code in a tuple instead of throwing, so every
// failure becomes a RelayOpenFailure or RelayFrame value.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Bounds the closing handshake, which a vanished server never completes.
constexpr std::chrono::seconds close_limit{5};

// The parts of a ws or wss URL that opening a connection needs.
struct Target {
  bool tls = false;
  std::string host;         // to resolve and to check the certificate against
  // 443 for wss and 80 for ws when the URL names no port.
  std::string port;
  std::string host_header;  // as the URL spells it, with the port when it names one
  std::string path;
};

std::variant<Target, RelayOpenFailure> target_of(const std::string& url_text) {
  using Kind = RelayOpenFailure::Kind;
  const auto url = boost::urls::parse_uri(url_text);
  if (!url) return RelayOpenFailure{Kind::unbuildable_request, "invalid URL: " + url.error().message()};
  if (url->host_address().empty()) return RelayOpenFailure{Kind::unbuildable_request, "invalid URL: no host"};
  Target target;
  if (url->scheme() == "wss") {
    target.tls = true;
  } else if (url->scheme() != "ws") {
    return RelayOpenFailure{Kind::failed, "URL scheme not supported: " + std::string{url->scheme()}};
  }
  target.host = url->host_address();
  target.port = url->has_port() ? std::string{url->port()} : (target.tls ? "443" : "80");
  target.host_header = std::string{url->encoded_host()} + (url->has_port() ? ":" + target.port : "");
  // The encoded target keeps the query string too; an empty one becomes "/" because the request
  // line needs a path.
  target.path = url->encoded_target().empty() ? "/" : std::string{url->encoded_target()};
  return target;
}

// The decorator removes Beast's User-Agent field, then sets each of the request's headers,
// replacing any field of the same name. It holds `request` by reference, so the request must
// outlive the upgrade handshake that calls it.
template <class Socket>
void prepare_upgrade(Socket& socket, const RelayRequest& request) {
  socket.set_option(websocket::stream_base::decorator([&request](websocket::request_type& upgrade) {
    upgrade.erase(http::field::user_agent);
    for (const auto& [name, value] : request.headers) upgrade.set(name, value);
  }));
}

// Ends the open phase: expires_never lifts the attempt's deadline, which would otherwise cut the
// working connection. handshake_timeout now bounds only the closing handshake, to close_limit.
// Idle timeouts and keep-alive pings are off, and a message longer than relay_message_max fails
// the read with message_too_big.
template <class Socket>
void settle_for_use(Socket& socket) {
  beast::get_lowest_layer(socket).expires_never();
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = close_limit;
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  socket.set_option(timeouts);
  socket.read_message_max(relay_message_max);
}

std::string declined_description(const http::response<http::string_body>& response,
                                 const boost::system::error_code& error) {
  // Beast sets a 500 before any answer arrives, so only a declined upgrade has a status to show.
  if (error != websocket::error::upgrade_declined) return error.message();
  // Example: an upgrade answered with 404 gives the error's message followed by " (HTTP 404)".
  return error.message() + " (HTTP " + std::to_string(response.result_int()) + ")";
}

}  // namespace

// The connection's socket state, shared by the connection and the callbacks of its two watches, so
// it lives as long as any of them.
struct RelayConnection::Stream {
  Stream(asio::any_io_executor executor_, PlainSocket plain)
      : executor{std::move(executor_)}, socket{std::move(plain)} {}
  Stream(asio::any_io_executor executor_, TlsSocket tls)
      : executor{std::move(executor_)}, socket{std::move(tls)} {}

  template <class Operation>
  decltype(auto) with_socket(Operation&& operation) {
    // Applies a generic lambda to whichever socket type the variant holds, returning what the
    // lambda returns.
    return std::visit(std::forward<Operation>(operation), socket);
  }

  // Shuts down and closes the TCP socket beneath either layer with the error_code overloads, so a
  // second drop on a closed socket does not throw. Pending operations on the socket then complete
  // with an error.
  void drop() {
    with_socket([](auto& open_socket) {
      boost::system::error_code ignored;
      beast::get_lowest_layer(open_socket).socket().shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(open_socket).socket().close(ignored);
    });
  }

  asio::any_io_executor executor;  // the strand every operation on the socket runs on
  std::variant<PlainSocket, TlsSocket> socket;
  beast::flat_buffer buffer;
  bool write_timed_out = false;  // why the socket was dropped, for the reader to tell
  // Set when a Close frame arrives; read then reports any later error as the server's close, since
  // close_watch may drop the socket before the closing handshake finishes.
  bool server_sent_close = false;
};

// The watch callbacks each hold the shared_ptr, so the Stream outlives the connection while a
// watch may still fire.
RelayConnection::RelayConnection(std::shared_ptr<Stream> stream, WriteDeadline write_deadline)
    : stream_{std::move(stream)},
      write_deadline_{write_deadline},
      write_watch_{stream_->executor, [stream = stream_] {
                     // Set before the drop, so the read that fails because of it finds the cause.
                     stream->write_timed_out = true;
                     stream->drop();
                   }},
      close_watch_{stream_->executor, close_limit, [stream = stream_] { stream->drop(); }} {
  // Control frames surface only while a read runs, and a read runs only while the reader holds
  // this connection: `this` outlives every call.
  stream_->with_socket([this](auto& socket) {
    socket.control_callback([this](websocket::frame_type kind, beast::string_view) {
      // Pings and pongs are handled by Beast; only a Close starts the close watch.
      if (kind != websocket::frame_type::close) return;
      stream_->server_sent_close = true;
      close_watch_.peer_closed();
    });
  });
}

RelayConnection::~RelayConnection() = default;

// Each step returns a RelayOpenFailure at its first error, and any socket made so far goes away
// with the coroutine frame.
asio::awaitable<RelayConnection::Opened> RelayConnection::open(asio::any_io_executor executor,
                                                               const RelayRequest& request,
                                                               ssl::context& tls,
                                                               std::chrono::steady_clock::duration limit,
                                                               WriteDeadline write_deadline) {
  using Kind = RelayOpenFailure::Kind;
  // Taken before resolution, which gets the whole limit for itself, so connect, TLS and upgrade
  // share only what resolution leaves.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const auto parsed = target_of(request.url);
  if (const auto* failure = std::get_if<RelayOpenFailure>(&parsed)) co_return *failure;
  const auto& target = std::get<Target>(parsed);

  const auto endpoints = co_await resolve_within(executor, target.host, target.port, limit);
  if (!endpoints) co_return RelayOpenFailure{Kind::failed, endpoints.error()};

  beast::tcp_stream tcp{executor};
  // The tcp_stream timer covers the connect and every read and write of the TLS and WebSocket
  // layers above it until settle_for_use turns it off.
  tcp.expires_at(deadline);
  if (auto [error, endpoint] = co_await tcp.async_connect(*endpoints, use_tuple); error) {
    co_return RelayOpenFailure{Kind::failed, error.message()};
  }
  enable_tcp_keep_alive(tcp.socket());

  std::shared_ptr<Stream> stream;
  if (target.tls) {
    TlsSocket socket{std::move(tcp), tls};
    auto& tls_stream = socket.next_layer();
    // SSL_set_tlsext_host_name, spelled out: the macro's C cast is not welcome here.
    if (SSL_ctrl(tls_stream.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(target.host.c_str())) != 1) {
      co_return RelayOpenFailure{Kind::failed, "cannot name the server for TLS"};
    }
    // Fails the handshake unless the certificate names target.host, on top of the chain check that
    // the context's verify_peer demands.
    tls_stream.set_verify_callback(ssl::host_name_verification{target.host});
    if (auto [error] = co_await tls_stream.async_handshake(ssl::stream_base::client, use_tuple); error) {
      co_return RelayOpenFailure{Kind::failed, error.message()};
    }
    stream = std::make_shared<Stream>(executor, std::move(socket));
  } else {
    stream = std::make_shared<Stream>(executor, PlainSocket{std::move(tcp)});
  }

  // Filled by the handshake even when the upgrade fails, so its status can be checked below.
  http::response<http::string_body> response;
  const auto upgrade_error = co_await stream->with_socket(
      [&](auto& socket) -> asio::awaitable<boost::system::error_code> {
        prepare_upgrade(socket, request);
        auto [error] = co_await socket.async_handshake(response, target.host_header, target.path, use_tuple);
        co_return error;
      });
  // The statuses are checked before the error because a declined upgrade only reports
  // upgrade_declined; the status tells 401 and 403 apart from other refusals.
  if (response.result() == http::status::unauthorized) {
    co_return RelayOpenFailure{Kind::unauthorized, "401 Unauthorized"};
  }
  if (response.result() == http::status::forbidden) co_return RelayOpenFailure{Kind::forbidden, "403 Forbidden"};
  if (upgrade_error) co_return RelayOpenFailure{Kind::failed, declined_description(response, upgrade_error)};

  stream->with_socket([](auto& socket) { settle_for_use(socket); });
  // The constructor is private, so std::make_shared cannot call it.
  co_return std::shared_ptr<RelayConnection>{new RelayConnection{std::move(stream), write_deadline}};
}

// Loops until a text message, a close or an error arrives. A binary message completes a read, but
// it is discarded when the next pass clears the buffer.
asio::awaitable<RelayFrame> RelayConnection::read() {
  for (;;) {
    stream_->buffer.clear();
    const auto [error, text, closed_with] = co_await stream_->with_socket(
        [this](auto& socket) -> asio::awaitable<std::tuple<boost::system::error_code, bool, std::uint16_t>> {
          auto [read_error, size] = co_await socket.async_read(stream_->buffer, use_tuple);
          // reason() holds the code from the server's Close frame, taken right after the read so
          // the frame carries it.
          co_return std::tuple{read_error, socket.got_text(), static_cast<std::uint16_t>(socket.reason().code)};
        });
    // closed means the closing handshake completed. Any other error after the server's Close means
    // close_watch dropped the socket, and it is reported as that close too.
    if (error == websocket::error::closed || (error && stream_->server_sent_close)) {
      // A Close frame without a code leaves reason().code at none, which becomes an empty
      // optional.
      co_return RelayFrame::closed_by_server(closed_with == websocket::close_code::none
                                                 ? std::nullopt
                                                 : std::optional<std::uint16_t>{closed_with});
    }
    if (error == websocket::error::message_too_big) co_return RelayFrame::message_too_large();
    // A drop by the write watch surfaces here as an ordinary socket error; the flag names the real
    // cause.
    if (error) co_return RelayFrame::failure(stream_->write_timed_out ? "write timed out" : error.message());
    if (text) co_return RelayFrame::text_message(beast::buffers_to_string(stream_->buffer.data()));
  }
}

// A peer that stops reading lets the kernel's buffers fill, and the write then waits for as long
// as the peer likes; the write watch ends that wait by dropping the socket.
template <class Write>
asio::awaitable<void> RelayConnection::within_deadline(std::size_t bytes, Write write) {
  // The deadline is derived from the message's size, and `watched` is held across the whole write
  // below.
  const auto watched = write_watch_.start(write_deadline_.for_message(bytes));
  co_await stream_->with_socket(write);
}

asio::awaitable<bool> RelayConnection::write_text(std::string text) {
  boost::system::error_code error;
  co_await within_deadline(text.size(), [&](auto& socket) -> asio::awaitable<void> {
    // The stream remembers the frame type, so each write sets text again.
    socket.text(true);
    auto [write_error, size] = co_await socket.async_write(asio::buffer(text), use_tuple);
    error = write_error;
  });
  co_return !error;
}

asio::awaitable<void> RelayConnection::close() {
  // A close frame with a normal code and no reason: two bytes of payload.
  co_await within_deadline(2, [](auto& socket) -> asio::awaitable<void> {
    // async_close sends the frame, then reads until the server's Close. That wait is bounded both
    // by the handshake timeout set in settle_for_use and by this write's deadline.
    co_await socket.async_close(websocket::close_code::normal, use_tuple);
  });
}

void RelayConnection::drop() { stream_->drop(); }

std::unique_ptr<ssl::context> make_relay_tls_context() {
  // Each call builds a separate context; with verify_peer, open's TLS handshake fails when the
  // certificate does not chain to the default trust store.
  auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
  context->set_default_verify_paths();
  context->set_verify_mode(ssl::verify_peer);
  return context;
}

}  // namespace vornix
