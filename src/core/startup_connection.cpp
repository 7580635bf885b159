#include "core/startup_connection.hpp"

namespace vornix {

boost::asio::awaitable<void> connect_at_startup(AgentSettings stored,
                                                ChannelSender<RelayCommand> relay_commands,
                                                ChannelSender<ObsCommand> obs_commands) {
  if (!stored.access_token.empty()) {
    co_await relay_commands.send(relay_command::Connect{
        stored.vornix_backend_url, stored.access_token, stored.api_key});
  }
  // Without a password there is no automatic OBS connection, even when a host is stored.
  if (!stored.obs_password.empty()) {
    co_await obs_commands.send(
        obs_command::Connect{stored.obs_host, stored.obs_port, stored.obs_password});
  }
}

}  // namespace vornix
