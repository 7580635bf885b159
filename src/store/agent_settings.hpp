#pragma once

#include "build_identity/build_config.hpp"

#include <cstdint>
#include <string>

namespace vornix {

// The agent's settings. Field order is the key order of every JSON form of the record.
struct AgentSettings {
  std::string obs_host = "localhost";
  std::uint16_t obs_port = 4455;
  std::string obs_password;  // secret; empty: OBS asks for none
  std::string vornix_backend_url{build_config::default_backend_url};
  std::string access_token;  // secret; empty: signed out
  std::string refresh_token;  // secret
  bool launch_on_startup = false;
  // The relay API key of the deployment: in memory only, never in any JSON form of the record.
  std::string api_key;

  friend bool operator==(const AgentSettings&, const AgentSettings&) = default;
};

}  // namespace vornix
