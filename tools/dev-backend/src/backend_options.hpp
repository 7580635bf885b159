#pragma once

#include "agent_version.hpp"
#include "relay_hub.hpp"

#include "vocabulary/result.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornix::dev_backend {

// The environment variable that the agent reads its relay API key from; the dev backend takes
// the same one, so that one setting makes both sides agree.
inline constexpr const char* api_key_variable = "VORNIX_RELAY_API_KEY";

struct BackendOptions {
  bool show_help = false;
  std::string host = "127.0.0.1";
  std::uint16_t port = 8080;                 // 0: any free port, printed at start
  std::optional<std::string> demo_password;  // none: a fresh random one
  std::string api_key;                       // empty: not checked
  std::optional<AgentVersion> min_agent_version;
  std::vector<AgentVersion> blocked_agent_versions;
  std::chrono::milliseconds ping_interval{30'000};
  std::string announce_version;  // empty: no announcement
  std::string macos_download_link;
  std::string windows_download_link;
  std::chrono::milliseconds control_timeout{10'000};
  std::chrono::milliseconds refresh_grace{5'000};
  std::optional<std::chrono::milliseconds> access_token_lifetime;  // none: they do not expire
  std::optional<std::filesystem::path> state_file;                 // none: nothing on disk
  std::optional<unsigned> logout_refusal;  // a 4xx or 5xx status; none: sign-outs are taken
};

extern const std::string_view backend_usage;

// `environment_api_key`: the value of `api_key_variable`, which --api-key overrides.
Result<BackendOptions> parse_backend_options(const std::vector<std::string>& arguments,
                                             const std::string& environment_api_key);

RelaySettings relay_settings(const BackendOptions& options);

}  // namespace vornix::dev_backend
