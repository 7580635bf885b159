// The one file that compiles Boost.Beast: keep it stable, each build of it costs about a minute.
#include "network_server.hpp"

#include "agent_link.hpp"
#include "json_text.hpp"
#include "request_target.hpp"

#include "async/spawn_task.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <optional>
#include <utility>

namespace vornix::dev_backend {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using HttpRequest = http::request<http::string_body>;
using HttpResponse = http::response<http::string_body>;
// Asio operations awaited with this return their error code in a tuple instead of throwing, so
// each failure is checked where it happens.
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

constexpr std::string_view relay_path = "/user/obs-agent/relay";
constexpr std::string_view server_name = "vornix-dev-backend";
// A larger request body makes the parser fail, and the connection is closed without an answer.
constexpr std::uint64_t body_limit = 1024 * 1024;
// A client that goes quiet halfway through a request, or an idle keep-alive connection, is dropped.
constexpr std::chrono::seconds http_time_limit{60};
constexpr unsigned upgrade_required = 426;

// Beast's field lookup ignores case, and a missing header reads as an empty string.
std::string header(const HttpRequest& request, std::string_view name) {
  const auto found = request.find(name);
  return found == request.end() ? std::string{} : std::string{found->value()};
}

// Mirrors the request's HTTP version and keep-alive; prepare_payload sets Content-Length from the
// body.
HttpResponse json_response(const ApiAnswer& answer, const HttpRequest& request) {
  HttpResponse response;
  response.version(request.version());
  response.result(answer.status);
  response.set(http::field::server, server_name);
  response.set(http::field::content_type, "application/json");
  response.keep_alive(request.keep_alive());
  response.body() = compact_json(answer.body);
  response.prepare_payload();
  return response;
}

ApiRequest api_request_of(const HttpRequest& request) {
  return ApiRequest{std::string{request.method_string()}, std::string{request.target()},
                    header(request, "authorization"), request.body()};
}

websocket::close_reason close_reason_of(const RelayClose& close) {
  // A Close payload holds at most 125 bytes, two of which carry the code, which leaves 123 for the
  // reason.
  constexpr std::size_t longest_reason = 123;
  return websocket::close_reason{static_cast<websocket::close_code>(close.code),
                                 std::string_view{close.reason}.substr(0, longest_reason)};
}

// The hub pings the agents itself; without an idle limit a dead agent is found by its failed
// sends. The handshake limit also bounds the closing handshake.
websocket::stream_base::timeout relay_timeouts() {
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = std::chrono::seconds{30};
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  return timeouts;
}

// One agent's WebSocket. The hub and any running write task each hold a shared_ptr, so the link
// stays alive while writes are queued even after the hub has let go of it.
class WebSocketAgentLink final : public AgentLink,
                                 public std::enable_shared_from_this<WebSocketAgentLink> {
 public:
  explicit WebSocketAgentLink(websocket::stream<beast::tcp_stream> socket)
      : socket_{std::move(socket)} {}

  void send_text(std::string text) override {
    queue(Outgoing{Outgoing::Kind::text, std::move(text), {}});
  }
  void send_ping() override { queue(Outgoing{Outgoing::Kind::ping, {}, {}}); }
  void close(RelayClose close) override {
    queue(Outgoing{Outgoing::Kind::close, {}, close_reason_of(close)});
  }
  // The reading side then fails and detaches the link.
  void drop() override {
    // Setting finished first means nothing queued later gets written. Shutdown and close errors
    // are ignored.
    finished_ = true;
    outbox_.clear();
    beast::error_code ignored;
    auto& socket = beast::get_lowest_layer(socket_).socket();
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }

  // Hands every text message to the hub until the connection ends, then detaches from it.
  asio::awaitable<void> read_messages(RelayHub& hub) {
    beast::flat_buffer buffer;
    while (true) {
      const auto [error, size] = co_await socket_.async_read(buffer, use_tuple);
      if (error) break;
      // Only text frames reach the hub; binary messages are read and discarded. Either way the
      // buffer is emptied after each message.
      if (socket_.got_text()) hub.receive(*this, beast::buffers_to_string(buffer.data()));
      buffer.consume(buffer.size());
    }
    // Queued writes are abandoned once the connection is over. detach matches by this link's
    // address, so a link the hub already replaced or ended detaches nothing.
    finished_ = true;
    outbox_.clear();
    hub.detach(*this);
  }

 private:
  struct Outgoing {
    enum class Kind { text, ping, close };
    Kind kind;
    std::string text;
    websocket::close_reason reason;
  };

  // Beast allows one write at a time: one task drains the queue while it is not empty.
  void queue(Outgoing outgoing) {
    if (finished_) return;
    // After a Close nothing more is accepted, so the Close is the last frame written.
    if (outgoing.kind == Outgoing::Kind::close) finished_ = true;
    outbox_.push_back(std::move(outgoing));
    // writing_ stays true until the running writer finds the queue empty. An item queued during a
    // write therefore joins that loop instead of starting a second writer.
    if (std::exchange(writing_, true)) return;
    spawn_task(socket_.get_executor(), write_queued(shared_from_this()));
  }

  // Holding self keeps the link and its socket alive across the awaits.
  static asio::awaitable<void> write_queued(std::shared_ptr<WebSocketAgentLink> self) {
    while (!self->outbox_.empty()) {
      const Outgoing next = std::move(self->outbox_.front());
      self->outbox_.pop_front();
      const beast::error_code error = co_await self->write_one(next);
      // The reading side notices the broken connection; nothing more is worth sending.
      if (error) {
        self->finished_ = true;
        self->outbox_.clear();
      }
    }
    self->writing_ = false;
  }

  // text(true) marks the next message as a text frame. async_close sends the Close and then waits
  // for the peer's own Close.
  asio::awaitable<beast::error_code> write_one(const Outgoing& next) {
    switch (next.kind) {
      case Outgoing::Kind::text: {
        socket_.text(true);
        const auto [error, size] = co_await socket_.async_write(asio::buffer(next.text), use_tuple);
        co_return error;
      }
      case Outgoing::Kind::ping: {
        const websocket::ping_data payload;
        const auto [error] = co_await socket_.async_ping(payload, use_tuple);
        co_return error;
      }
      case Outgoing::Kind::close: {
        const auto [error] = co_await socket_.async_close(next.reason, use_tuple);
        co_return error;
      }
    }
    // Reached only if kind holds a value outside the enumeration.
    co_return beast::error_code{};
  }

  websocket::stream<beast::tcp_stream> socket_;
  std::deque<Outgoing> outbox_;
  bool writing_ = false;
  bool finished_ = false;  // a Close is queued or the connection has ended: nothing more is sent
};

}  // namespace

// Owns the acceptor and serves each accepted connection as its own task on io.
struct NetworkServer::Listener {
  Listener(asio::io_context& io_context, BackendApi& backend_api, RelayHub& relay_hub,
           EventLog& event_log)
      : io{io_context}, api{backend_api}, hub{relay_hub}, log{event_log}, acceptor{io_context} {}

  asio::awaitable<void> accept_connections() {
    while (acceptor.is_open()) {
      auto [error, socket] = co_await acceptor.async_accept(use_tuple);
      // stop() closes the acceptor, which ends the pending accept with operation_aborted. Other
      // accept errors are skipped and accepting goes on.
      if (error == asio::error::operation_aborted) co_return;
      if (!error) spawn_task(io, serve_connection(std::move(socket)));
    }
  }

  asio::awaitable<void> serve_connection(tcp::socket socket) {
    beast::tcp_stream stream{std::move(socket)};
    beast::flat_buffer buffer;
    while (true) {
      // The deadline is set again before each read and each write, so it limits each step rather
      // than the whole connection.
      stream.expires_after(http_time_limit);
      auto request = co_await read_request(stream, buffer);
      if (!request) break;
      // Only the path is compared, so a query string does not matter.
      const bool for_relay = RequestTarget{request->target()}.path() == relay_path;
      if (for_relay && websocket::is_upgrade(*request)) {
        // The stream moves into the WebSocket, and this task then lasts as long as the agent's
        // connection.
        co_await serve_relay(std::move(stream), std::move(*request));
        co_return;
      }
      ApiAnswer answer;
      if (for_relay) {
        // A plain request on the relay path gets 426 without reaching the API.
        answer = plain_request_for_relay(*request);
      } else {
        answer = co_await answer_of(*request);
      }
      stream.expires_after(http_time_limit);
      HttpResponse response = json_response(answer, *request);
      const auto [write_error, written] = co_await http::async_write(stream, response, use_tuple);
      // Stops after a failed write, or when the answer says the connection is to close.
      if (write_error || !response.keep_alive()) break;
    }
    beast::error_code ignored;
    // Sends FIN so the client sees the end; the socket closes when the stream is destroyed.
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  // curl asks before sending a body of more than 1 KiB and would otherwise wait a second.
  static asio::awaitable<std::optional<HttpRequest>> read_request(beast::tcp_stream& stream,
                                                                  beast::flat_buffer& buffer) {
    // A fresh parser serves each request. The buffer is shared across requests, so bytes read
    // beyond one request stay for the next.
    http::request_parser<http::string_body> parser;
    parser.body_limit(body_limit);
    const auto [header_error, header_size] =
        co_await http::async_read_header(stream, buffer, parser, use_tuple);
    if (header_error) co_return std::nullopt;
    // The interim 100 Continue goes out before the body is read, using the request's HTTP version.
    if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      const http::response<http::empty_body> go_on{http::status::continue_, parser.get().version()};
      const auto [continue_error, continue_size] =
          co_await http::async_write(stream, go_on, use_tuple);
      if (continue_error) co_return std::nullopt;
    }
    const auto [body_error, body_size] =
        co_await http::async_read(stream, buffer, parser, use_tuple);
    // A failed or timed-out read, or a body over body_limit, ends the connection without an
    // answer.
    if (body_error) co_return std::nullopt;
    co_return parser.release();
  }

  ApiAnswer plain_request_for_relay(const HttpRequest& request) {
    log.line("HTTP " + std::string{request.method_string()} + " " + std::string{request.target()} +
             " → " + std::to_string(upgrade_required));
    return message_answer(upgrade_required, "This endpoint takes WebSocket connections only");
  }

  // The relay refuses a wrong api-key before the upgrade (HTTP 403); every other refusal is a
  // Close after it, which the agent reads as a reason to refresh, update or wait.
  asio::awaitable<void> serve_relay(beast::tcp_stream stream, HttpRequest request) {
    if (!hub.accepts_api_key(header(request, "api-key"))) {
      HttpResponse refusal = json_response(
          message_answer(static_cast<unsigned>(http::status::forbidden), "api-key not accepted"),
          request);
      // After a refusal the connection is not kept. The write's error is ignored because the task
      // ends either way.
      refusal.keep_alive(false);
      co_await http::async_write(stream, refusal, use_tuple);
      co_return;
    }
    websocket::stream<beast::tcp_stream> socket{std::move(stream)};
    // The HTTP deadline set in serve_connection would otherwise cut off the long-lived relay;
    // relay_timeouts takes over from here.
    beast::get_lowest_layer(socket).expires_never();
    socket.set_option(relay_timeouts());
    // Adds the Server header to the 101 handshake answer.
    socket.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
      response.set(http::field::server, server_name);
    }));
    // Completes the upgrade from the request already read rather than reading a new one.
    const auto [error] = co_await socket.async_accept(request, use_tuple);
    if (error) {
      log.line("relay: upgrade failed: " + error.message());
      co_return;
    }
    auto link = std::make_shared<WebSocketAgentLink>(std::move(socket));
    // attach may refuse the agent with a Close at once. The read loop below then runs until that
    // closing handshake ends, and its detach finds nothing.
    hub.attach(link,
               AgentHello{header(request, "authorization"), header(request, "x-agent-version")});
    co_await link->read_messages(hub);
  }

  // The API answers through a callback, maybe much later (an OBS request waits for the agent);
  // the answer is posted so the API never runs inside its own call.
  asio::awaitable<ApiAnswer> answer_of(const HttpRequest& request) {
    const ApiRequest api_request = api_request_of(request);
    const auto executor = co_await asio::this_coro::executor;
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(ApiAnswer)>(
        [this, &api_request, executor](auto handler) {
          // The completion handler is move-only; holding it in a shared_ptr lets the callback
          // given to the API be copied.
          auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
          api.handle(api_request, [waiting, executor](ApiAnswer answer) {
            // Posting to the connection's executor resumes this coroutine from the loop instead of
            // from inside api.handle.
            asio::post(executor, [waiting, answer = std::move(answer)]() mutable {
              (*waiting)(std::move(answer));
            });
          });
        },
        asio::use_awaitable);
  }

  asio::io_context& io;
  BackendApi& api;
  RelayHub& hub;
  EventLog& log;
  tcp::acceptor acceptor;
};

NetworkServer::NetworkServer(asio::io_context& io, BackendApi& api, RelayHub& hub, EventLog& log)
    : listener_{std::make_unique<Listener>(io, api, hub, log)} {}

NetworkServer::~NetworkServer() = default;

// Only the first resolved address is used. numeric_service takes the port as digits, without a
// service-name lookup.
Result<std::uint16_t> NetworkServer::listen(const std::string& host, std::uint16_t port) {
  const std::string where = host + ":" + std::to_string(port);
  boost::system::error_code error;
  tcp::resolver resolver{listener_->io};
  const auto endpoints =
      resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, error);
  if (error || endpoints.empty()) {
    return failure<std::uint16_t>("cannot resolve " + host + ": " + error.message());
  }
  const tcp::endpoint endpoint = endpoints.begin()->endpoint();
  auto& acceptor = listener_->acceptor;
  acceptor.open(endpoint.protocol(), error);
  // Each step runs only if the earlier ones succeeded, and the first error is reported with
  // host:port. reuse_address lets a restarted server bind while old connections linger.
  if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (!error) acceptor.bind(endpoint, error);
  if (!error) acceptor.listen(tcp::socket::max_listen_connections, error);
  if (error) return failure<std::uint16_t>("cannot listen on " + where + ": " + error.message());
  spawn_task(listener_->io, listener_->accept_connections());
  // With port 0 the system chooses the port, and local_endpoint reports which one.
  return acceptor.local_endpoint().port();
}

void NetworkServer::stop() {
  boost::system::error_code ignored;
  // Connections that are already open keep being served.
  listener_->acceptor.close(ignored);
}

}  // namespace vornix::dev_backend
