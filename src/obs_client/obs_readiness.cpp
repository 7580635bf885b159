/*
 * Waits, once OBS has identified the agent, until OBS can serve requests. await_obs_ready loops
 * over probe, which sends one GetVersion request and reads until the answer bearing its id comes
 * back. It skips text that is not JSON and every other message, and it ends early on a failed read
 * or OBS's exit event. A not-ready status leads to a pause and a new probe, and any other status
 * counts as ready.
 */
#include "obs_client/obs_readiness.hpp"

#include "json/socket_json.hpp"
#include "obs_client/obs_messages.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <string>

namespace vornix {

namespace {

using Readiness = boost::system::result<void, ObsAttemptFailure>;

ObsAttemptFailure not_ready(std::string description) {
  return {ObsAttemptFailure::Kind::handshake, std::move(description)};
}

// OBS's status for the probe `request_id`, or why the connection ended first.
boost::asio::awaitable<boost::system::result<std::uint64_t, ObsAttemptFailure>> probe(WebSocketConnection& connection,
                                                                                     const std::string& request_id) {
  connection.send(obs_messages::request(request_id, "GetVersion", nullptr));
  for (;;) {
    auto text = co_await connection.read();
    if (!text) co_return not_ready("OBS did not answer while it was starting: " + text.error().description);
    auto message = parse_socket_json(*text);
    if (!message) continue;
    if (obs_messages::announces_exit(*message)) co_return not_ready("OBS is shutting down");
    const auto response = obs_messages::request_response(std::move(*message));
    if (response && response->request_id == request_id) co_return response->status_code;
  }
}

}  // namespace

boost::asio::awaitable<Readiness> await_obs_ready(WebSocketConnection& connection,
                                                   std::chrono::steady_clock::duration probe_interval) {
  boost::asio::steady_timer pause{co_await boost::asio::this_coro::executor};
  for (unsigned attempt = 0;; ++attempt) {
    // Each probe gets its own id (readiness-0, readiness-1, …), so a late answer to an earlier
    // probe is never taken for the current one.
    const auto status = co_await probe(connection, "readiness-" + std::to_string(attempt));
    if (!status) co_return Readiness{boost::system::in_place_error, status.error()};
    if (*status != obs_not_ready_status) co_return Readiness{};
    pause.expires_after(probe_interval);
    // as_tuple keeps a failed or cancelled wait from throwing; the loop then probes again.
    co_await pause.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
  }
}

}  // namespace vornix
