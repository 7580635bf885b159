#include "obs_client/obs_handshake.hpp"

#include "obs_client/obs_messages.hpp"

namespace vornix {

boost::asio::awaitable<std::optional<nlohmann::json>> identify_with_obs(ObsConnection& connection,
                                                                      std::string password) {
  using obs_messages::Op;
  for (;;) {
    const auto text = co_await connection.read_text();
    if (!text) co_return std::nullopt;
    const auto message = obs_messages::parse(*text);
    if (!message) co_return std::nullopt;
    const auto op = obs_messages::op_of(*message);
    if (op == static_cast<std::uint64_t>(Op::hello)) {
      // A failed write shows as the connection's end at the next read.
      co_await connection.write_text(obs_messages::identify(*message, password));
    } else if (op == static_cast<std::uint64_t>(Op::identified)) {
      co_return obs_messages::negotiated_rpc_version(*message);
    } else {
      co_return std::nullopt;
    }
  }
}

}  // namespace vornix
