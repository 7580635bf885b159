#include "cli/status_command.hpp"

#include "cli/agent_access.hpp"
#include "cli/agent_status.hpp"
#include "cli/failed_with_reason.hpp"
#include "cli/running_agent_calls.hpp"
#include "build_identity/build_config.hpp"
#include "desktop/user_folders.hpp"
#include "store/settings_file.hpp"

#include <iostream>

namespace vornix {

namespace {

int failed_to_ask(const std::string& reason) {
  failed("the running agent did not answer: " + reason);
  return static_cast<int>(StatusExit::failed);
}

int print(const AgentStatus& status, StatusFormat format) {
  if (format == StatusFormat::json) {
    std::cout << status_json(status).dump() << '\n';
  } else {
    std::cout << status_text(status);
  }
  return static_cast<int>(status_exit(status));
}

}  // namespace

int show_status_from_command_line(const std::filesystem::path& data_dir, StatusFormat format) {
  return reporting_bugs([&] {
    AgentStatus status;
    status.version = build_config::version;
    auto access = reach_agent_or_lock(data_dir);
    if (const auto* refusal = std::get_if<VerbRefusal>(&access)) return refusal->exit_code;
    auto* agent = std::get_if<ipc::AgentSocketClient>(&access);
    if (agent == nullptr) {
      // No secret is needed here, so the credential store is not asked (it may make one wait).
      const auto stored = read_settings_file(settings_file_path(data_dir)).value_or(AgentSettings{});
      status.backend_url = stored.vornix_backend_url;
      return print(status, format);
    }
    RunningAgentCalls calls{*agent};
    const auto links = calls.command("get_status", nlohmann::json::object());
    if (!links) return failed_to_ask(links.error());
    const auto settings = calls.command("get_settings", nlohmann::json::object());
    if (!settings) return failed_to_ask(settings.error());
    status.links = link_report_from(*links, *settings);
    status.backend_url = settings->value("vornixBackendUrl", "");
    return print(status, format);
  });
}

}  // namespace vornix
