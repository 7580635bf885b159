// The one test file that compiles Boost.Beast.
#include "integration/dev_backend_client.hpp"

#include "support/run_coroutine.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace vornix::dev_backend::testing {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using vornix::testing::run_coroutine;
// Makes an awaited operation return its error_code in a tuple instead of throwing, so a refused
// handshake or an ended connection can be inspected.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// Both HTTP exchanges and relay connections go to the loopback address; only the port varies.
tcp::endpoint server(std::uint16_t port) { return {asio::ip::make_address("127.0.0.1"), port}; }

asio::awaitable<HttpReply> exchange(std::uint16_t port, http::request<http::string_body> request) {
  beast::tcp_stream stream{co_await asio::this_coro::executor};
  co_await stream.async_connect(server(port), asio::use_awaitable);
  co_await http::async_write(stream, request, asio::use_awaitable);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  co_await http::async_read(stream, buffer, response, asio::use_awaitable);
  // With exceptions off (nullptr callback, false), a body that is not JSON, such as an empty one,
  // becomes a discarded value instead of throwing.
  co_return HttpReply{response.result_int(),
                      nlohmann::json::parse(response.body(), nullptr, false)};
}

}  // namespace

HttpReply http_call(std::uint16_t port, const std::string& method, const std::string& target,
                    const nlohmann::json& body, const std::string& access_token) {
  // 11 is HTTP/1.1 in Beast's version numbering.
  http::request<http::string_body> request{http::string_to_verb(method), target, 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  if (!access_token.empty()) request.set(http::field::authorization, "Bearer " + access_token);
  if (!body.is_null()) {
    request.set(http::field::content_type, "application/json");
    request.body() = body.dump();
  }
  // Sets the length headers from the final body, so it must come after the body is assigned.
  request.prepare_payload();
  // Each call gets its own io_context, so no state carries over between calls.
  asio::io_context io;
  return run_coroutine(io, exchange(port, std::move(request)), std::chrono::seconds{30});
}

// Owns the io_context, socket and buffer, so the header never names a Boost type; each public
// method of RelayTestAgent runs one coroutine on this io_context.
struct RelayTestAgent::Connection {
  asio::io_context io;
  websocket::stream<beast::tcp_stream> socket{io};
  beast::flat_buffer buffer;
  // Set only when the handshake fails, to the status of the server's HTTP answer.
  std::optional<unsigned> refused_status;
  // Stays 0 until a read fails; then it holds the code from the server's Close frame, which is 0
  // when no Close frame arrived.
  std::uint16_t close_code = 0;
  // Incremented by the control callback, which Beast runs during reads, so the count only grows
  // while a read is in progress.
  int ping_frames = 0;

  asio::awaitable<void> open(std::uint16_t port, RelayHeaders headers) {
    co_await beast::get_lowest_layer(socket).async_connect(server(port), asio::use_awaitable);
    // The decorator adds the relay's headers to the upgrade request, so it must be installed
    // before async_handshake.
    socket.set_option(
        websocket::stream_base::decorator([headers](websocket::request_type& request) {
          request.set(http::field::authorization, "Bearer " + headers.access_token);
          if (!headers.api_key.empty()) request.set("api-key", headers.api_key);
          request.set("x-agent-version", headers.agent_version);
        }));
    socket.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::ping) ++ping_frames;
    });
    websocket::response_type response;
    const auto [error] = co_await socket.async_handshake(
        response, "127.0.0.1:" + std::to_string(port), "/user/obs-agent/relay", use_tuple);
    // A refused upgrade keeps the status the server answered with, for example 403 for a wrong
    // api-key.
    if (error) refused_status = response.result_int();
  }

  asio::awaitable<std::optional<nlohmann::json>> read_text() {
    while (true) {
      // Drops the previous message so the buffer holds only the one about to be read.
      buffer.consume(buffer.size());
      const auto [error, size] = co_await socket.async_read(buffer, use_tuple);
      if (error) {
        // A read fails once the connection has ended; reason() then holds the peer's close code,
        // if it sent one.
        close_code = socket.reason().code;
        co_return std::nullopt;
      }
      // Binary messages are skipped and the loop reads on; a text message that is not JSON makes
      // parse throw.
      if (socket.got_text())
        co_return nlohmann::json::parse(beast::buffers_to_string(buffer.data()));
    }
  }

  asio::awaitable<void> write_text(std::string text) {
    // Marks the outgoing message as text rather than binary.
    socket.text(true);
    co_await socket.async_write(asio::buffer(text), asio::use_awaitable);
  }
};

RelayTestAgent::RelayTestAgent(std::uint16_t port, const RelayHeaders& headers)
    : connection_{std::make_unique<Connection>()} {
  // The handshake runs inside the constructor, so refused_status is already settled once the agent
  // exists.
  run_coroutine(connection_->io, connection_->open(port, headers));
}

RelayTestAgent::~RelayTestAgent() = default;

std::optional<unsigned> RelayTestAgent::refused_status() const {
  return connection_->refused_status;
}

std::optional<nlohmann::json> RelayTestAgent::next_message() {
  return run_coroutine(connection_->io, connection_->read_text());
}

std::optional<std::uint16_t> RelayTestAgent::close_code_at_end() {
  // Pings keep coming while the connection lasts; a connection that never ends is a failure.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds{10};
  // The deadline is checked only after a message arrives; a connection that stays open but silent
  // is left to run_coroutine's own guard.
  while (next_message()) {
    if (std::chrono::steady_clock::now() > give_up) return std::nullopt;
  }
  return connection_->close_code;
}

void RelayTestAgent::send(const nlohmann::json& message) {
  run_coroutine(connection_->io, connection_->write_text(message.dump()));
}

int RelayTestAgent::ping_frames() const { return connection_->ping_frames; }

}  // namespace vornix::dev_backend::testing
