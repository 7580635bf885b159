/*
 * Routes each call from the core's local socket: commands go to the dispatcher, fetches go to the
 * page HTTP handler, and controls are split between "quit", "second_start" and the desktop
 * session. Without a desktop session, controls other than "quit" and "second_start" fail, and
 * attach and detach notices are dropped.
 */
#include "core/agent_calls.hpp"

#include "core/desktop_session.hpp"
#include "bridge/bridge_answer.hpp"
#include "commands/command_dispatcher.hpp"
#include "backend/page_http.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vornix {

using nlohmann::ordered_json;

AgentCalls::AgentCalls(CommandDispatcher& dispatcher, PageHttp& page_http, DesktopSession* desktop,
                       std::function<void()> quit)
    : dispatcher_{dispatcher}, page_http_{page_http}, desktop_{desktop}, quit_{std::move(quit)} {}

void AgentCalls::command(const ipc::CommandCall& call, Reply reply) {
  // When the dispatcher knows the name it takes the reply; a false return means it does not, so
  // the unknown-command failure is answered here.
  if (dispatcher_.dispatch(call.name, call.arguments, reply)) return;
  reply(failure<ordered_json>(unknown_command_error(call.name)));
}

void AgentCalls::fetch(const ipc::FetchCall& call, Reply reply) {
  page_http_.fetch(call.request, std::move(reply));
}

void AgentCalls::control(const ipc::ControlCall& call, Reply reply) {
  if (call.name == "quit") {
    // The answer goes out before the stop is requested, so the client hears success before the
    // agent starts to shut down.
    reply(success(ordered_json{}));
    quit_();
  } else if (call.name == "second_start") {
    reply(second_start(call));
  } else if (desktop_ != nullptr) {
    reply(desktop_->control(call));
  } else {
    reply(failure<ordered_json>("the agent runs headless, without a window or tray"));
  }
}

Result<ordered_json> AgentCalls::second_start(const ipc::ControlCall& call) {
  const auto arguments = call.message.find("arguments");
  // Every element must be a string: ["a", 3] fails on the 3 before anything reaches the desktop.
  if (arguments == call.message.end() || !arguments->is_array()) {
    return failure<ordered_json>("\"arguments\" must be a list of strings");
  }
  std::vector<std::string> values;
  for (const auto& argument : *arguments) {
    if (!argument.is_string()) return failure<ordered_json>("\"arguments\" must be a list of strings");
    values.push_back(argument.get<std::string>());
  }
  // A headless agent has nobody to show a window to or to ask about a link.
  if (desktop_ == nullptr) return failure<ordered_json>("it runs headless, without a window");
  desktop_->second_start(values);
  return success(ordered_json{});
}

void AgentCalls::attached(ipc::ClientRole role) {
  if (desktop_ != nullptr) desktop_->attached(role);
}

void AgentCalls::detached(ipc::ClientRole role) {
  if (desktop_ != nullptr) desktop_->detached(role);
}

}  // namespace vornix
