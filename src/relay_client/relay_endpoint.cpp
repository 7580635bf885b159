/*
 * Fits the shared WebSocket link to the relay. relay_connection_limits sets the relay's bounds,
 * relay_target turns a RelayRequest into a WebSocketTarget carrying its headers and proxy, and
 * open_relay opens it. The failure_of overloads turn each open outcome other than a connection
 * into a RelayOpenFailure: 401 and 403 keep their own kinds, a refused proxy tunnel becomes
 * proxy_refused, a malformed URL becomes unbuildable_request, and the rest become failed.
 */
#include "relay_client/relay_endpoint.hpp"

#include "proxy/proxy_choice.hpp"

#include <string>
#include <utility>

namespace vornix {

namespace {

RelayOpenFailure failure_of(OpenDeclined declined) {
  using Kind = RelayOpenFailure::Kind;
  if (declined.status == 401) return {Kind::unauthorized, "401 Unauthorized"};
  if (declined.status == 403) return {Kind::forbidden, "403 Forbidden"};
  // Example: a declined upgrade with status 502 and description d gives failed with "d (HTTP
  // 502)".
  return {Kind::failed, std::move(declined.description) + " (HTTP " + std::to_string(declined.status) + ")"};
}

RelayOpenFailure failure_of(TunnelRefused refused) {
  return {RelayOpenFailure::Kind::proxy_refused,
          "the proxy at " + refused.proxy + " refused the tunnel: " + refused.description};
}

RelayOpenFailure failure_of(TargetProblem problem) {
  using Kind = RelayOpenFailure::Kind;
  // Only a malformed target counts as an unbuildable request; every other problem is a plain
  // failure.
  const auto kind = problem.kind == TargetProblem::Kind::malformed ? Kind::unbuildable_request : Kind::failed;
  return {kind, std::move(problem.description)};
}

}  // namespace

ConnectionLimits relay_connection_limits(std::chrono::steady_clock::duration attempt_limit,
                                         WriteDeadline write_deadline) {
  // The close limit matches the five seconds the relay connection allows its closing handshake.
  return ConnectionLimits{.open_limit = attempt_limit,
                          .message_max = relay_message_max,
                          .close_limit = std::chrono::seconds{5},
                          .write_deadline = write_deadline,
                          // OBS's answers can be tens of MB (a screenshot), and one always fits.
                          .queued_messages_max = 64,
                          .queued_bytes_max = 16 * 1024 * 1024};
}

boost::system::result<WebSocketTarget, RelayOpenFailure> relay_target(const RelayRequest& request,
                                                                      const platform::ProxyVariables& proxies) {
  auto target = websocket_target_of(request.url);
  if (!target) return failure_of(std::move(target).error());
  target->headers = request.headers;
  // The proxy is chosen by scheme and host, the scheme following the target's tls flag.
  auto proxy = proxy_for(target->tls ? "wss" : "ws", target->host, proxies);
  if (!proxy) return RelayOpenFailure{RelayOpenFailure::Kind::failed, std::move(proxy).error()};
  target->proxy = std::move(*proxy);
  return std::move(*target);
}

boost::asio::awaitable<RelayOpened> open_relay(boost::asio::any_io_executor executor, const WebSocketTarget& target,
                                               boost::asio::ssl::context& tls, const ConnectionLimits& limits) {
  auto opened = co_await WebSocketConnection::open(std::move(executor), target, limits, &tls);
  if (auto* declined = std::get_if<OpenDeclined>(&opened)) co_return failure_of(std::move(*declined));
  if (auto* refused = std::get_if<TunnelRefused>(&opened)) co_return failure_of(std::move(*refused));
  if (auto* failed = std::get_if<OpenFailed>(&opened)) {
    co_return RelayOpenFailure{RelayOpenFailure::Kind::failed, std::move(failed->description)};
  }
  // std::get throws if `opened` holds an alternative the checks above did not catch.
  auto connection = std::get<std::shared_ptr<WebSocketConnection>>(std::move(opened));
  connection->stay_open();
  co_return connection;
}

}  // namespace vornix
