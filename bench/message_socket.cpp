/*
 * Implements MessageSocket over Beast WebSocket streams on TCP. accept_message_socket reads the
 * HTTP opening request and can refuse it with 403 before upgrading. connect_message_socket
 * connects to loopback and performs the client handshake. Both apply settle's options before the
 * handshake and hand the stream to BeastMessageSocket, which returns whole text messages and sends
 * text frames. Every failure becomes a null pointer, nullopt or false rather than an exception.
 */
#include "message_socket.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace vornix::bench {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
// Each awaited operation completes with its error code as part of a tuple instead of throwing it.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

class BeastMessageSocket final : public MessageSocket {
 public:
  explicit BeastMessageSocket(websocket::stream<beast::tcp_stream> stream) : stream_{std::move(stream)} {}

  asio::awaitable<std::optional<std::string>> receive() override {
    for (;;) {
      // The flat_buffer would otherwise keep the previous message's bytes ahead of the next one.
      buffer_.clear();
      auto [error, size] = co_await stream_.async_read(buffer_, use_tuple);
      if (error) co_return std::nullopt;
      // A binary message is discarded and the loop reads again.
      if (stream_.got_text()) co_return beast::buffers_to_string(buffer_.data());
    }
  }

  asio::awaitable<bool> send(std::string text) override {
    // Set on each send, so every frame goes out as text.
    stream_.text(true);
    auto [error, size] = co_await stream_.async_write(asio::buffer(text), use_tuple);
    co_return !error;
  }

  void drop() override {
    beast::error_code ignored;
    // Shutdown and close with errors ignored; a pending async_read then completes with an error,
    // so receive returns nullopt.
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(stream_).socket().close(ignored);
  }

 private:
  websocket::stream<beast::tcp_stream> stream_;
  beast::flat_buffer buffer_;
};

// A bounded handshake but no idle limit and no pings of the bench's own: a silent peer shows as
// requests the bench counts as lost, not as a connection it closed.
void settle(websocket::stream<beast::tcp_stream>& stream) {
  // The handshake is limited to 10 seconds, there is no idle timeout, and keep-alive pings are
  // off.
  stream.set_option(websocket::stream_base::timeout{
      std::chrono::seconds{10}, websocket::stream_base::none(), false});
  // Messages above 64 MiB fail the read, which ends receive.
  stream.read_message_max(64 * 1024 * 1024);
}

}  // namespace

asio::awaitable<std::unique_ptr<MessageSocket>> accept_message_socket(tcp::socket socket,
                                                                      UpgradeCheck check) {
  socket.set_option(tcp::no_delay{true});
  beast::tcp_stream stream{std::move(socket)};
  beast::flat_buffer buffer;
  http::request<http::string_body> request;
  // The request is read here rather than inside async_accept, so that its target and Authorization
  // header can be checked first.
  if (auto [error, size] = co_await http::async_read(stream, buffer, request, use_tuple); error) {
    co_return nullptr;
  }
  const auto authorization = request.find(http::field::authorization);
  // A missing Authorization header and an empty one both reach the check as an empty string.
  const UpgradeSeen seen{std::string{request.target()},
                         authorization == request.end() ? std::string{}
                                                        : std::string{authorization->value()}};
  // A request that is not an upgrade is always refused; with no check, every upgrade is accepted.
  if (!websocket::is_upgrade(request) || (check && !check(seen))) {
    http::response<http::string_body> refusal{http::status::forbidden, request.version()};
    refusal.set(http::field::content_length, "0");
    // The outcome of writing the refusal is ignored, because the result is null either way.
    co_await http::async_write(stream, refusal, use_tuple);
    co_return nullptr;
  }
  websocket::stream<beast::tcp_stream> upgraded{std::move(stream)};
  settle(upgraded);
  // The request already read is passed in, so the handshake does not read it again.
  if (auto [error] = co_await upgraded.async_accept(request, use_tuple); error) co_return nullptr;
  co_return std::make_unique<BeastMessageSocket>(std::move(upgraded));
}

asio::awaitable<std::unique_ptr<MessageSocket>> connect_message_socket(asio::any_io_executor executor,
                                                                       std::uint16_t port,
                                                                       std::string target) {
  beast::tcp_stream stream{std::move(executor)};
  const tcp::endpoint endpoint{asio::ip::address_v4::loopback(), port};
  if (auto [error] = co_await stream.async_connect(endpoint, use_tuple); error) co_return nullptr;
  stream.socket().set_option(tcp::no_delay{true});
  websocket::stream<beast::tcp_stream> upgraded{std::move(stream)};
  settle(upgraded);
  // Used as the Host header of the handshake.
  const std::string host = "127.0.0.1:" + std::to_string(port);
  if (auto [error] = co_await upgraded.async_handshake(host, target, use_tuple); error) co_return nullptr;
  co_return std::make_unique<BeastMessageSocket>(std::move(upgraded));
}

}  // namespace vornix::bench
