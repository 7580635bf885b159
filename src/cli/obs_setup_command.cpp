#include "cli/obs_setup_command.hpp"

#include "cli/agent_access.hpp"
#include "cli/failed_with_reason.hpp"
#include "cli/running_agent_calls.hpp"
#include "cli/terminal_password.hpp"
#include "desktop/user_folders.hpp"
#include "obs_settings/obs_websocket_settings.hpp"
#include "store/platform_credential_store.hpp"
#include "store/settings_file.hpp"

#include <iostream>

namespace vornix {

namespace {

constexpr std::string_view password_prompt = "OBS WebSocket password (empty for none): ";

std::string address_of(const ObsTarget& target) { return target.host + ":" + std::to_string(target.port); }

int set_up_through_agent(ipc::AgentSocketClient& agent, const ObsTarget& target, const std::string& password) {
  RunningAgentCalls calls{agent};
  const auto saved =
      calls.change_settings({{"obsHost", target.host}, {"obsPort", target.port}, {"obsPassword", password}});
  if (!saved) return failed("the running agent did not take the OBS settings: " + saved.error());
  const auto connecting =
      calls.command("connect_obs", {{"host", target.host}, {"port", target.port}, {"password", password}});
  if (!connecting) return failed("OBS settings stored, but the running agent did not connect: " + connecting.error());
  std::cout << "OBS settings stored; the running agent is connecting to OBS at " << address_of(target)
            << " (vornix-agent status shows how it went).\n";
  return 0;
}

int set_up_in_files(const std::filesystem::path& data_dir, const ObsTarget& target, const std::string& password) {
  const auto credentials = make_platform_credential_store();
  SettingsFile file{settings_file_path(data_dir), *credentials};
  AgentSettings settings = file.load();
  settings.obs_host = target.host;
  settings.obs_port = target.port;
  settings.obs_password = password;
  file.save(settings);
  // What the agent will find at its next start.
  if (file.load() != settings) {
    return failed("the OBS settings could not be stored (is the credential store reachable?)");
  }
  if (password.empty()) {
    std::cout << "OBS settings stored. Without a password the agent does not connect to OBS by itself "
                 "when it starts: run this again while it runs, or connect from its window.\n";
  } else {
    std::cout << "OBS settings stored; the agent connects to OBS at " << address_of(target) << " when it starts.\n";
  }
  return 0;
}

int set_up(const std::filesystem::path& data_dir, const ObsTarget& target, const std::string& password) {
  auto access = reach_agent_or_lock(data_dir);
  if (const auto* refusal = std::get_if<VerbRefusal>(&access)) return refusal->exit_code;
  if (auto* agent = std::get_if<ipc::AgentSocketClient>(&access)) return set_up_through_agent(*agent, target, password);
  return set_up_in_files(data_dir, target, password);
}

}  // namespace

int set_up_obs_from_command_line(const std::filesystem::path& data_dir, const ObsTarget& target) {
  return reporting_bugs([&] {
    const auto password = read_password(password_prompt);
    if (!password) return failed("no password line given (an empty line means none)");
    return set_up(data_dir, target, *password);
  });
}

int detect_obs_from_command_line(const std::filesystem::path& data_dir) {
  return reporting_bugs([&] {
    const auto found = find_obs_websocket_settings();
    if (!found) return failed(found.error());
    std::cout << "Found OBS's WebSocket settings in " << found->source.string() << ": port " << found->port
              << (found->password ? ", with a password" : ", without a password") << ".\n";
    if (!found->server_enabled) std::cout << obs_server_off_advice << ".\n";
    return set_up(data_dir, ObsTarget{std::string{local_obs_host}, found->port}, found->password.value_or(""));
  });
}

}  // namespace vornix
