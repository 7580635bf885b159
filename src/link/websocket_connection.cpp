#include "link/websocket_connection.hpp"

#include "link/base64.hpp"
#include "link/resolve_within.hpp"
#include "link/tcp_keep_alive.hpp"
#include "vocabulary/http_status_text.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vornix {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

using PlainSocket = websocket::stream<beast::tcp_stream>;
using TlsSocket = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// How much of a message one read takes in. Messages are counted against their limit here, part by
// part: when the WebSocket layer enforces the limit itself, it first waits for the peer to stop
// sending the oversized message, and then reports a reset instead.
constexpr std::size_t read_part = 1024 * 1024;

// TLS with SNI and the host name checked against the certificate; the verification itself is the
// context's.
asio::awaitable<std::variant<TlsSocket, OpenFailed>> secure(beast::tcp_stream connected, ssl::context& tls,
                                                              const std::string& host) {
  TlsSocket socket{std::move(connected), tls};
  auto& tls_stream = socket.next_layer();
  // SSL_set_tlsext_host_name, spelled out: the macro's C cast is not welcome here.
  if (SSL_ctrl(tls_stream.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
               const_cast<char*>(host.c_str())) != 1) {
    co_return OpenFailed{"cannot name the server for TLS"};
  }
  tls_stream.set_verify_callback(ssl::host_name_verification{host});
  if (auto [error] = co_await tls_stream.async_handshake(ssl::stream_base::client, use_tuple); error) {
    co_return OpenFailed{error.message()};
  }
  co_return std::move(socket);
}

// Asks the proxy at the other end of `to_proxy` for a tunnel to the target (HTTP CONNECT, with
// Basic authentication when the proxy's URL carries a user); nothing when the tunnel is open.
asio::awaitable<std::optional<WebSocketConnection::Opened>> open_tunnel(beast::tcp_stream& to_proxy,
                                                                       const WebSocketTarget& target) {
  const Proxy& proxy = *target.proxy;
  const std::string authority = host_and_port(target.host, target.port);
  http::request<http::empty_body> request{http::verb::connect, authority, 11};
  request.set(http::field::host, authority);
  if (proxy.credentials) {
    request.set(http::field::proxy_authorization,
                "Basic " + base64_of(proxy.credentials->user + ":" + proxy.credentials->password));
  }
  if (auto [error, size] = co_await http::async_write(to_proxy, request, use_tuple); error) {
    co_return OpenFailed{"the proxy at " + proxy.address() + " failed: " + error.message()};
  }
  beast::flat_buffer received;
  http::response_parser<http::empty_body> answer;
  answer.skip(true);  // a tunnel's answer has no body, and a refusal's is of no interest
  if (auto [error, size] = co_await http::async_read_header(to_proxy, received, answer, use_tuple); error) {
    co_return OpenFailed{"the proxy at " + proxy.address() + " failed: " + error.message()};
  }
  const unsigned status = answer.get().result_int();
  if (status / 100 != 2) co_return TunnelRefused{proxy.address(), http_status_text(status)};
  // Nothing of the target's may arrive before this side has spoken through the tunnel.
  if (received.size() != 0) co_return OpenFailed{"the proxy at " + proxy.address() + " sent more than its answer"};
  co_return std::nullopt;
}

}  // namespace

struct WebSocketConnection::Stream {
  template <class Socket>
  Stream(asio::any_io_executor executor_, Socket socket_, std::size_t message_max)
      : executor{std::move(executor_)}, socket{std::move(socket_)}, buffer{message_max + read_part} {}

  template <class Operation>
  decltype(auto) with_socket(Operation&& operation) {
    return std::visit(std::forward<Operation>(operation), socket);
  }

  asio::any_io_executor executor;  // one thread or a strand: every operation on the socket runs there
  std::variant<PlainSocket, TlsSocket> socket;
  // Capped, so that growing by doubling never reserves much more than the largest message.
  beast::flat_buffer buffer;
};

WebSocketConnection::WebSocketConnection(std::unique_ptr<Stream> stream, const ConnectionLimits& limits)
    : stream_{std::move(stream)},
      limits_{limits},
      // Both watches are this connection's own members: they never call back once it has gone.
      write_watch_{stream_->executor, [this] { end_after_failure("write timed out"); }},
      close_watch_{stream_->executor, limits.close_limit, [this] { drop(); }},
      proof_timer_{stream_->executor} {
  // Control frames surface only while a read runs, and a read runs only while its reader holds
  // this connection: `this` outlives every call.
  stream_->with_socket([this](auto& socket) {
    socket.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong && std::exchange(proving_, false)) proof_timer_.cancel();
      if (kind != websocket::frame_type::close) return;
      peer_sent_close_ = true;
      close_watch_.peer_closed();
    });
  });
}

WebSocketConnection::~WebSocketConnection() = default;

asio::awaitable<WebSocketConnection::Opened> WebSocketConnection::open(asio::any_io_executor executor,
                                                                       const WebSocketTarget& target,
                                                                       const ConnectionLimits& limits,
                                                                       ssl::context* tls) {
  if (target.tls && !tls) co_return OpenFailed{"no TLS settings for a wss connection"};
  const auto deadline = std::chrono::steady_clock::now() + limits.open_limit;
  // The first hop: the proxy, which resolves the target's name itself, or the target.
  const std::string& host = target.proxy ? target.proxy->host : target.host;
  const std::string& port = target.proxy ? target.proxy->port : target.port;
  const std::string hop = target.proxy ? "the proxy at " + target.proxy->address() + ": " : "";
  if (target.proxy && target.proxy->scheme != "http") {
    co_return OpenFailed{hop + "a " + target.proxy->scheme + " proxy, and connections go through HTTP proxies only"};
  }
  const auto endpoints = co_await resolve_within(executor, host, port, limits.open_limit);
  if (!endpoints) co_return OpenFailed{hop + endpoints.error()};

  beast::tcp_stream connected{executor};
  connected.expires_at(deadline);
  if (auto [error, endpoint] = co_await connected.async_connect(*endpoints, use_tuple); error) {
    co_return OpenFailed{hop + error.message()};
  }
  enable_tcp_keep_alive(connected.socket());
  if (target.proxy) {
    if (auto refused = co_await open_tunnel(connected, target)) co_return std::move(*refused);
  }

  std::unique_ptr<Stream> stream;
  if (target.tls) {
    auto secured = co_await secure(std::move(connected), *tls, target.host);
    if (auto* failed = std::get_if<OpenFailed>(&secured)) co_return std::move(*failed);
    stream = std::make_unique<Stream>(executor, std::get<TlsSocket>(std::move(secured)), limits.message_max);
  } else {
    stream = std::make_unique<Stream>(executor, PlainSocket{std::move(connected)}, limits.message_max);
  }

  http::response<http::string_body> response;
  const auto upgrade_error = co_await stream->with_socket(
      [&](auto& socket) -> asio::awaitable<boost::system::error_code> {
        // The size of a message is counted in read(), part by part.
        socket.read_message_max(0);
        socket.set_option(websocket::stream_base::decorator([&target](websocket::request_type& upgrade) {
          upgrade.erase(http::field::user_agent);
          for (const auto& [name, value] : target.headers) upgrade.set(name, value);
        }));
        auto [error] = co_await socket.async_handshake(response, target.host_header, target.path, use_tuple);
        socket.text(true);
        co_return error;
      });
  // Beast sets a 500 before any answer arrives, so only a declined upgrade has a status to show.
  if (upgrade_error == websocket::error::upgrade_declined) {
    co_return OpenDeclined{response.result_int(), upgrade_error.message()};
  }
  if (upgrade_error) co_return OpenFailed{upgrade_error.message()};
  co_return std::shared_ptr<WebSocketConnection>{new WebSocketConnection{std::move(stream), limits}};
}

void WebSocketConnection::stay_open() {
  stream_->with_socket([this](auto& socket) {
    beast::get_lowest_layer(socket).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = limits_.close_limit;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    socket.set_option(timeouts);
  });
}

asio::awaitable<ReadResult> WebSocketConnection::read() {
  using Kind = ReadEnd::Kind;
  auto& buffer = stream_->buffer;
  buffer.clear();
  const auto [error, text, close_code] = co_await stream_->with_socket(
      [&](auto& socket) -> asio::awaitable<std::tuple<boost::system::error_code, bool, std::uint16_t>> {
        boost::system::error_code read_error;
        do {
          std::size_t size = 0;
          std::tie(read_error, size) = co_await socket.async_read_some(buffer, read_part, use_tuple);
        } while (!read_error && !socket.is_message_done() && buffer.size() <= limits_.message_max);
        co_return std::tuple{read_error, socket.got_text(), static_cast<std::uint16_t>(socket.reason().code)};
      });
  if (error == websocket::error::closed || (error && peer_sent_close_)) {
    co_return ReadEnd{Kind::closed, close_code == websocket::close_code::none ? std::nullopt : std::optional{close_code},
                      error.message()};
  }
  if (error && unanswered_) co_return ReadEnd{Kind::unanswered, {}, end_reason_};
  if (error) co_return ReadEnd{Kind::failed, {}, end_reason_.empty() ? error.message() : end_reason_};
  if (buffer.size() > limits_.message_max) co_return ReadEnd{Kind::too_large, {}, "message too large"};
  if (!text) co_return ReadEnd{Kind::not_text, {}, "binary message"};
  co_return beast::buffers_to_string(buffer.data());
}

bool WebSocketConnection::send(std::string text) {
  if (ended_ || close_code_ || queue_full()) return false;
  queued_bytes_ += text.size();
  queued_.push_back(std::move(text));
  if (!writing_) write_next();
  return true;
}

void WebSocketConnection::prove_alive(std::chrono::steady_clock::duration limit) {
  if (ended_ || close_code_ || proving_) return;
  proving_ = true;
  ping_wanted_ = true;
  proof_timer_.expires_after(limit);
  // The timer is this connection's own: its wait is cancelled before `this` goes.
  proof_timer_.async_wait([this, limit](const boost::system::error_code& error) {
    if (error || !proving_) return;
    unanswered_ = true;
    end_after_failure("no answer to a ping within " +
                      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()) + " ms");
  });
  if (!writing_) write_next();
}

void WebSocketConnection::discard_queue() {
  queued_.clear();
  queued_bytes_ = 0;
}

bool WebSocketConnection::queue_full() const {
  return queued_.size() >= limits_.queued_messages_max && queued_bytes_ >= limits_.queued_bytes_max;
}

void WebSocketConnection::write_next() {
  if (ended_) return;
  if (ping_wanted_ && !close_code_) {
    ping_wanted_ = false;
    writing_ = true;
    stream_->with_socket([this](auto& socket) {
      socket.async_ping({}, [self = shared_from_this()](const boost::system::error_code& error) { self->written(error); });
    });
    return;
  }
  if (queued_.empty()) {
    if (close_code_) send_close();
    return;
  }
  being_written_ = std::move(queued_.front());
  queued_.pop_front();
  queued_bytes_ -= being_written_.size();
  writing_ = true;
  // A peer that stops reading lets the kernel's buffers fill, and the write would then wait for
  // as long as the peer likes; the watch ends that wait by dropping the socket.
  if (!close_code_) deadline_.emplace(write_watch_.start(limits_.write_deadline.for_message(being_written_.size())));
  stream_->with_socket([this](auto& socket) {
    socket.async_write(asio::buffer(being_written_),
                       [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                         self->written(error);
                       });
  });
}

void WebSocketConnection::written(const boost::system::error_code& error) {
  writing_ = false;
  if (ended_) return;
  if (error) {
    end_after_failure(error.message());
    return;
  }
  if (!close_code_) deadline_.reset();
  write_next();
}

// The close limit, set by close(), runs for the Close frame too.
void WebSocketConnection::send_close() {
  writing_ = true;
  const websocket::close_reason reason{close_code_->value_or(websocket::close_code::none)};
  stream_->with_socket([&reason, this](auto& socket) {
    socket.async_close(reason, [self = shared_from_this()](const boost::system::error_code&) { self->drop(); });
  });
}

void WebSocketConnection::close(std::optional<std::uint16_t> code) {
  if (ended_ || close_code_) return;
  close_code_ = code;
  discard_queue();
  // The Close frame, and whatever write is still under way, have this long in all.
  deadline_.emplace(write_watch_.start(limits_.close_limit));
  if (!writing_) write_next();
}

void WebSocketConnection::end_after_failure(std::string why) {
  if (end_reason_.empty()) end_reason_ = std::move(why);
  drop();
}

void WebSocketConnection::drop() {
  if (std::exchange(ended_, true)) return;
  discard_queue();
  proof_timer_.cancel();
  stream_->with_socket([](auto& socket) {
    boost::system::error_code ignored;
    beast::get_lowest_layer(socket).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(socket).socket().close(ignored);
  });
}

std::unique_ptr<ssl::context> make_tls_client_context() {
  auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
  context->set_default_verify_paths();
  context->set_verify_mode(ssl::verify_peer);
  return context;
}

}  // namespace vornix
