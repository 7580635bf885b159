#include "cli/agent_status.hpp"

#include "obs_settings/obs_websocket_settings.hpp"
#include "vocabulary/tcp_port.hpp"

#include <sstream>
#include <string_view>

namespace vornix {

namespace {

template <class T>
T member_or(const nlohmann::ordered_json& object, std::string_view key, T fallback) {
  if (!object.is_object()) return fallback;
  const auto found = object.find(key);
  if (found == object.end()) return fallback;
  if constexpr (std::is_same_v<T, bool>) {
    return found->is_boolean() ? found->template get<bool>() : fallback;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return found->is_string() ? found->template get<std::string>() : fallback;
  } else {
    static_assert(std::is_same_v<T, std::uint16_t>, "a port");
    return tcp_port_of(nlohmann::json(*found)).value_or(fallback);
  }
}

std::string obs_address(const LinkReport& links) {
  return links.obs_host + ":" + std::to_string(links.obs_port);
}

std::string relay_link_description(const LinkReport& links) {
  if (links.relay_connected && !links.relay_proxy.empty()) return "connected through the proxy at " + links.relay_proxy;
  if (links.relay_connected) return "connected";
  if (!links.signed_in) return "not connected: not signed in (vornix-agent login)";
  return "not connected: the backend cannot be reached or refused the session; retrying";
}

}  // namespace

LinkReport link_report_from(const nlohmann::ordered_json& status, const nlohmann::ordered_json& settings) {
  const nlohmann::ordered_json no_state = nlohmann::ordered_json::object();
  const auto& obs_state = status.is_object() && status.contains("obsState") ? status["obsState"] : no_state;
  return LinkReport{
      .relay_connected = member_or(status, "relayConnected", false),
      .relay_proxy = member_or(status, "relayProxy", std::string{}),
      .signed_in = !member_or(settings, "accessToken", std::string{}).empty(),
      .obs_connected = member_or(status, "obsConnected", false),
      .obs_state = member_or(obs_state, "state", std::string{"idle"}),
      .obs_host = member_or(obs_state, "host", std::string{}),
      .obs_port = member_or(obs_state, "port", std::uint16_t{0}),
      .obs_server_off = member_or(obs_state, "serverOff", false),
  };
}

std::string obs_link_description(const LinkReport& links) {
  if (links.obs_connected) return "connected to " + obs_address(links);
  if (links.obs_state == "connecting") return "not connected: connecting to " + obs_address(links);
  if (links.obs_state == "retrying" && links.obs_server_off) return "not connected: " + std::string{obs_server_off_advice};
  if (links.obs_state == "retrying") {
    return "not connected: OBS at " + obs_address(links) + " cannot be reached; retrying";
  }
  if (links.obs_state == "refused") return "not connected: OBS at " + obs_address(links) + " refused the password";
  return "not connected: not set up (vornix-agent obs, or Connect in the window)";
}

std::string status_text(const AgentStatus& status) {
  std::ostringstream text;
  text << "agent:   " << (status.links ? "running" : "not running") << '\n';
  if (status.links) {
    text << "relay:   " << relay_link_description(*status.links) << '\n';
    text << "OBS:     " << obs_link_description(*status.links) << '\n';
  }
  text << "backend: " << status.backend_url << '\n';
  text << "version: " << status.version << '\n';
  return text.str();
}

nlohmann::ordered_json status_json(const AgentStatus& status) {
  nlohmann::ordered_json json{{"agentRunning", status.links.has_value()}};
  if (status.links) {
    const LinkReport& links = *status.links;
    json["relay"] = {{"connected", links.relay_connected}, {"signedIn", links.signed_in}};
    if (!links.relay_proxy.empty()) json["relay"]["proxy"] = links.relay_proxy;
    json["obs"] = {{"connected", links.obs_connected},
                   {"state", links.obs_state},
                   {"host", links.obs_host},
                   {"port", links.obs_port},
                   {"description", obs_link_description(links)}};
  }
  json["backendUrl"] = status.backend_url;
  json["version"] = status.version;
  return json;
}

StatusExit status_exit(const AgentStatus& status) {
  if (!status.links) return StatusExit::no_agent;
  return status.links->relay_connected && status.links->obs_connected ? StatusExit::connected
                                                                      : StatusExit::not_connected;
}

}  // namespace vornix
