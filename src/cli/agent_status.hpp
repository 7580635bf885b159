#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace vornix {

// `vornix-agent status`'s exit codes, which scripts and service monitors rely on.
enum class StatusExit : int {
  connected = 0,      // an agent runs and both of its links are connected
  failed = 1,         // the running agent could not be asked
  usage = 2,
  not_connected = 3,  // an agent runs, but a link is not connected
  no_agent = 4,
};

// What the running agent tells of its links.
struct LinkReport {
  bool relay_connected = false;
  std::string relay_proxy = {};  // "HOST:PORT" of the proxy a connected relay goes through; empty for none
  bool signed_in = false;
  bool obs_connected = false;
  // The OBS link's state: "idle", "connecting", "connected", "retrying" or "refused".
  std::string obs_state = "idle";
  std::string obs_host;
  std::uint16_t obs_port = 0;
  bool obs_server_off = false;  // retrying a local OBS whose own settings have its server switched off
};

// The agent as `status` shows it: the links only when an agent runs.
struct AgentStatus {
  std::optional<LinkReport> links;
  std::string backend_url;
  std::string version;
};

// The running agent's answers to get_status and get_settings, read leniently: a member that is
// missing or of another type reads as its default. The settings' secrets are only looked at for
// whether there is a session.
LinkReport link_report_from(const nlohmann::ordered_json& status, const nlohmann::ordered_json& settings);

// Why the OBS link is where it is, in words: "connected to localhost:4455", "not connected: ...".
std::string obs_link_description(const LinkReport& links);

// The lines `status` prints, each "label: value".
std::string status_text(const AgentStatus& status);
nlohmann::ordered_json status_json(const AgentStatus& status);
StatusExit status_exit(const AgentStatus& status);

}  // namespace vornix
