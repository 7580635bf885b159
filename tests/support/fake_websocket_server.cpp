/*
 * Runs a loopback WebSocket server, optionally over TLS, whose behaviour per connection is a
 * test-supplied coroutine. The constructor spawns an accept loop; each accepted socket gets its
 * own detached coroutine that does the TLS handshake if there is one, reads the HTTP upgrade
 * request, records it, and asks the decision callback whether to refuse it. If the upgrade is
 * accepted, the socket is wrapped in a Peer and the script is run against it. All coroutines share
 * the State through a shared_ptr, so they can outlive the server object. The recorded requests are
 * guarded by a mutex because tests read them from another thread.
 */
#include "support/fake_websocket_server.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <array>
#include <cctype>

namespace vornix::testing {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
// Awaited operations hand back their error inside a tuple instead of throwing, so each coroutine
// checks the error and ends quietly when a peer goes away.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Header names are lower-cased so lookups don't depend on the client's spelling, e.g.
// "Sec-WebSocket-Key" is stored as "sec-websocket-key"; when a name repeats, the later value
// overwrites the earlier one.
UpgradeRequest upgrade_request_of(const http::request<http::string_body>& request) {
  UpgradeRequest seen{std::string{request.target()}, {}};
  for (const auto& field : request) {
    std::string name{field.name_string()};
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    seen.headers[name] = std::string{field.value()};
  }
  return seen;
}

// `NextLayer` is the TCP stream, or TLS over it.
template <class NextLayer>
class Peer final : public FakeWebSocketPeer {
 public:
  Peer(NextLayer next_layer, UpgradeRequest request)
      : stream_{std::move(next_layer)}, request_{std::move(request)} {
    // The callback captures this, which is why a Peer can be neither copied nor moved. It runs
    // inside reads, and it locks because pongs() may be called from another thread.
    stream_.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
      if (kind != websocket::frame_type::pong) return;
      std::scoped_lock lock{mutex_};
      pongs_.emplace_back(payload);
    });
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  websocket::stream<NextLayer>& stream() { return stream_; }

  asio::awaitable<std::optional<std::string>> receive_text() override {
    buffer_.clear();
    auto [error, size] = co_await stream_.async_read(buffer_, use_tuple);
    // A binary message is consumed here but still yields nothing, the same as a closed connection.
    if (error || !stream_.got_text()) co_return std::nullopt;
    co_return beast::buffers_to_string(buffer_.data());
  }

  asio::awaitable<void> send_text(std::string text) override {
    // The text or binary setting stays on the stream, so each send sets its own kind before
    // writing. Write errors are dropped.
    stream_.text(true);
    co_await stream_.async_write(asio::buffer(text), use_tuple);
  }

  asio::awaitable<void> send_binary(std::string bytes) override {
    stream_.binary(true);
    co_await stream_.async_write(asio::buffer(bytes), use_tuple);
  }

  asio::awaitable<void> ping(std::string payload) override {
    co_await stream_.async_ping(websocket::ping_data{payload}, use_tuple);
  }

  asio::awaitable<void> close(std::uint16_t code) override {
    co_await stream_.async_close(websocket::close_reason{code}, use_tuple);
  }

  asio::awaitable<void> close_and_hold(std::uint16_t code) override {
    // Written underneath the WebSocket layer, which would otherwise wait for the client's answer
    // and then hang up itself. A server's frames are not masked.
    std::vector<unsigned char> frame{0x88, 0x00};
    // The code goes in two bytes, high byte first: 1000 becomes 3 and 232.
    if (code != 0) frame = {0x88, 0x02, static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF)};
    co_await asio::async_write(stream_.next_layer(), asio::buffer(frame), use_tuple);
    std::array<char, 512> ignored{};
    // Incoming bytes are read and discarded only to notice when the client hangs up, which ends
    // the read with an error.
    for (;;) {
      auto [error, size] = co_await stream_.next_layer().async_read_some(asio::buffer(ignored), use_tuple);
      if (error) co_return;
    }
  }

  void drop() override {
    beast::error_code ignored;
    // Works on the lowest layer, so with TLS no closing TLS message is sent either. Errors are
    // ignored because the socket may already be gone.
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(stream_).close();
  }

  asio::awaitable<bool> wait_for_close() override {
    for (;;) {
      buffer_.clear();
      auto [error, size] = co_await stream_.async_read(buffer_, use_tuple);
      // An orderly close frame ends the read with websocket::error::closed. Any other error, such
      // as a reset, yields false. Data messages that arrive meanwhile are discarded.
      if (error) co_return error == websocket::error::closed;
    }
  }

  std::vector<std::string> pongs() const override {
    std::scoped_lock lock{mutex_};
    return pongs_;
  }

  const UpgradeRequest& request() const override { return request_; }

 private:
  websocket::stream<NextLayer> stream_;
  beast::flat_buffer buffer_;
  UpgradeRequest request_;
  mutable std::mutex mutex_;
  std::vector<std::string> pongs_;
};

std::unique_ptr<ssl::context> server_tls_context(const std::optional<TlsIdentity>& identity) {
  // A null context is what selects plain TCP in serve().
  if (!identity) return nullptr;
  auto context = std::make_unique<ssl::context>(ssl::context::tls_server);
  context->use_certificate_chain_file(identity->certificate.string());
  context->use_private_key_file(identity->private_key.string(), ssl::context::pem);
  return context;
}

}  // namespace

struct FakeWebSocketServer::State {
  State(asio::any_io_executor executor, Script script_, UpgradeDecision decide_,
        const std::optional<TlsIdentity>& identity, std::uint16_t port)
      : acceptor{executor, tcp::endpoint{asio::ip::address_v4::loopback(), port}},
        script{std::move(script_)},
        decide{std::move(decide_)},
        tls{server_tls_context(identity)} {}

  // self keeps the State alive while the loop waits. Closing the acceptor in the server's
  // destructor fails the pending accept and ends the loop. Each connection is spawned separately
  // so connections are served concurrently.
  asio::awaitable<void> accept_connections(std::shared_ptr<State> self) {
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(use_tuple);
      if (error) co_return;
      asio::co_spawn(acceptor.get_executor(), serve(self, std::move(socket)), asio::detached);
    }
  }

  // Holding self keeps the script, the decision and the mutex alive for as long as this connection
  // runs, even after the server object is gone.
  asio::awaitable<void> serve(std::shared_ptr<State> self, tcp::socket socket) {
    if (!tls) {
      co_await upgrade_and_play(beast::tcp_stream{std::move(socket)}, "");
      co_return;
    }
    beast::ssl_stream<beast::tcp_stream> secured{beast::tcp_stream{std::move(socket)}, *tls};
    auto [handshake_error] = co_await secured.async_handshake(ssl::stream_base::server, use_tuple);
    // A failed handshake returns before any request is read, so it leaves no record.
    if (handshake_error) co_return;
    // Null when the client sent no host name, which is stored as an empty string.
    const char* server_name = SSL_get_servername(secured.native_handle(), TLSEXT_NAMETYPE_host_name);
    co_await upgrade_and_play(std::move(secured), server_name != nullptr ? server_name : "");
    (void)self;
  }

  template <class NextLayer>
  asio::awaitable<void> upgrade_and_play(NextLayer next_layer, std::string server_name) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    auto [read_error, size] = co_await http::async_read(next_layer, buffer, request, use_tuple);
    if (read_error) co_return;
    UpgradeRequest seen = upgrade_request_of(request);
    seen.server_name = std::move(server_name);
    {
      std::scoped_lock lock{mutex};
      // Recorded before the decision is made, so refused requests appear in requests() too.
      requests.push_back(seen);
    }
    // With no decision callback every upgrade is accepted. A refusal of 403 is sent back as status
    // 403 with an empty body, and the connection ends when next_layer goes out of scope.
    if (const auto refusal = decide ? decide(seen) : std::nullopt) {
      http::response<http::string_body> response{static_cast<http::status>(*refusal), request.version()};
      response.set(http::field::content_length, "0");
      co_await http::async_write(next_layer, response, use_tuple);
      co_return;
    }
    // The peer lives in this coroutine frame, so the reference given to the script is valid until
    // the script returns; after that the connection is closed.
    Peer<NextLayer> peer{std::move(next_layer), std::move(seen)};
    auto [accept_error] = co_await peer.stream().async_accept(request, use_tuple);
    if (accept_error) co_return;
    co_await script(peer);
  }

  tcp::acceptor acceptor;
  Script script;
  UpgradeDecision decide;
  std::unique_ptr<ssl::context> tls;  // none: plain TCP
  mutable std::mutex mutex;
  std::vector<UpgradeRequest> requests;
};

FakeWebSocketServer::FakeWebSocketServer(asio::any_io_executor executor, Script script,
                                         UpgradeDecision decide, std::optional<TlsIdentity> tls,
                                         std::uint16_t port)
    : state_{std::make_shared<State>(std::move(executor), std::move(script), std::move(decide), tls, port)} {
  // The loop gets its own copy of state_, so the State outlives the server object while the loop
  // is still pending.
  asio::co_spawn(state_->acceptor.get_executor(), state_->accept_connections(state_), asio::detached);
}

FakeWebSocketServer::~FakeWebSocketServer() {
  beast::error_code ignored;
  // Only stops new connections; connections already open run until their scripts finish.
  state_->acceptor.close(ignored);
}

// Reads the bound endpoint, so when 0 was asked for, this returns the port the system chose.
std::uint16_t FakeWebSocketServer::port() const { return state_->acceptor.local_endpoint().port(); }

std::vector<UpgradeRequest> FakeWebSocketServer::requests() const {
  std::scoped_lock lock{state_->mutex};
  return state_->requests;
}

}  // namespace vornix::testing
