// The argument text of a call from the pages, on the line the window sends, read by the core and
// handed through the dispatcher to the commands that read each kind of argument (a string and a
// port, two sizes, a settings record): every call is answered without an exception, an error
// names the command, a command acts only on arguments it accepted, and saved settings never take
// the deployment's API key from the page.

#include "fuzz_agent_state.hpp"
#include "fuzz_input.hpp"
#include "ipc/client_message.hpp"
#include "commands/command_dispatcher.hpp"
#include "support/recording_diagnostics.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace {

using namespace vornix;

constexpr std::string_view deployment_key = "deployment-key";

AgentSettings deployed_settings() {
  AgentSettings settings;
  settings.api_key = deployment_key;
  return settings;
}

// One agent for the whole run, without a window.
struct CommandTarget : fuzz::FuzzAgentState {
  CommandTarget() : FuzzAgentState{deployed_settings()} {}

  testing::RecordingDiagnostics diagnostics;
  HttpClient http;
  BackendSession backend{http, diagnostics};
  CommandDispatcher dispatcher{CommandContext{state, AppHandle{events, diagnostics}, backend}, io.get_executor()};

  CommandResult call(std::string_view name, std::string_view arguments) {
    const std::string line = ipc::page_command_call_line(1, name, arguments);
    auto message = ipc::parse_client_message(std::string_view{line}.substr(0, line.size() - 1));
    fuzz::require(message.has_value(), "the window's line is always a call");
    std::optional<CommandResult> reply;
    if (const auto* refused = std::get_if<ipc::RefusedCall>(&*message)) {
      reply = failure<nlohmann::ordered_json>(refused->error);
    } else {
      auto& command = std::get<ipc::CommandCall>(*message);
      fuzz::require(dispatcher.dispatch(command.name, std::move(command.arguments),
                                        [&reply](CommandResult result) { reply = std::move(result); }),
                    "the command exists");
      io.restart();
      io.run();
    }
    fuzz::require(reply.has_value(), "every call is answered");
    fuzz::require(*reply || reply->error().starts_with(std::string{name} + ": "), "an error names the command");
    // The dispatcher answers a command that threw with an internal error: for these readers a bug.
    fuzz::require(*reply || !reply->error().ends_with(": internal error"), "no command throws");
    return std::move(*reply);
  }
};

void check_connect_obs(CommandTarget& target, std::string_view arguments) {
  const bool accepted = target.call("connect_obs", arguments).has_value();
  const auto command = target.obs.receiver.try_receive();
  fuzz::require(accepted == command.has_value(), "OBS is asked to connect exactly when the call succeeds");
  if (command) fuzz::require(std::holds_alternative<obs_command::Connect>(*command), "the command is a Connect");
}

void check_resize_window(CommandTarget& target, std::string_view arguments) {
  // Without a window there is nothing to resize, but the sizes are still checked.
  (void)target.call("resize_window", arguments);
}

void check_save_settings(CommandTarget& target, std::string_view arguments) {
  const AgentSettings before = target.state.settings->snapshot();
  const bool saved = target.call("save_settings", arguments).has_value();
  const AgentSettings after = target.state.settings->snapshot();
  fuzz::require(after.api_key == deployment_key, "the page never sets the API key");
  fuzz::require(saved || after == before, "a refused record changes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static CommandTarget target;
  const auto arguments = fuzz::text_of(data, size);
  check_connect_obs(target, arguments);
  check_resize_window(target, arguments);
  check_save_settings(target, arguments);
  return 0;
}
