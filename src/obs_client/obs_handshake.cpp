#include "obs_client/obs_handshake.hpp"

#include "json/socket_json.hpp"
#include "obs_client/obs_messages.hpp"

namespace vornix {

namespace {

using Identified = boost::system::result<nlohmann::json, ObsAttemptFailure>;

// JSON converts from anything, so each outcome says which side it is.
Identified failed(ObsAttemptFailure failure) { return {boost::system::in_place_error, std::move(failure)}; }
Identified accepted(nlohmann::json rpc_version) { return {boost::system::in_place_value, std::move(rpc_version)}; }

// OBS's close code for an Identify whose authentication is missing or wrong.
constexpr std::uint16_t authentication_failed = 4009;

ObsAttemptFailure broken(std::string description) {
  return {ObsAttemptFailure::Kind::handshake, "handshake failed: " + std::move(description)};
}

ObsAttemptFailure failure_of(const ReadEnd& end) {
  if (end.kind == ReadEnd::Kind::closed && end.close_code == authentication_failed) {
    return {ObsAttemptFailure::Kind::refused_password, "OBS refused the password"};
  }
  if (end.kind == ReadEnd::Kind::closed && end.close_code) {
    return broken("OBS closed the connection (" + std::to_string(*end.close_code) + ")");
  }
  return broken(end.description);
}

}  // namespace

boost::asio::awaitable<Identified> identify_with_obs(WebSocketConnection& connection, std::string password) {
  using obs_messages::Op;
  for (;;) {
    auto text = co_await connection.read();
    if (!text) co_return failed(failure_of(text.error()));
    const auto message = parse_socket_json(*text);
    if (!message) co_return failed(broken("a message that is not JSON"));
    const auto op = obs_messages::op_of(*message);
    if (op == static_cast<std::uint64_t>(Op::hello)) {
      // A failed write shows as the connection's end at the next read.
      connection.send(obs_messages::identify(*message, password));
    } else if (op == static_cast<std::uint64_t>(Op::identified)) {
      co_return accepted(obs_messages::negotiated_rpc_version(*message));
    } else {
      co_return failed(broken("an unexpected message"));
    }
  }
}

}  // namespace vornix
