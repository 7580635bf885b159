#pragma once

#include "common/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace vornix::ipc {

// What a client of the agent's socket sends: one JSON object per line, each with an "id" that
// the answer repeats. Three kinds, told apart by the member they carry:
//   {"id":1,"command":"get_status","arguments":{...}}   a core command ("arguments" optional)
//   {"id":2,"fetch":{"method":"GET","url":"..."}}        a page's fetch
//   {"id":3,"control":"attach","role":"window"}          the agent's own controls (see LocalControls)

struct CommandCall {
  std::uint64_t id = 0;
  std::string name;
  // The JSON text of the arguments, as the command dispatcher takes it (and refuses what is not
  // an object, as it does for the pages).
  std::string arguments;
};

struct FetchCall {
  std::uint64_t id = 0;
  std::string request;  // the JSON text of the request, as the page HTTP plug-in takes it
};

struct ControlCall {
  std::uint64_t id = 0;
  std::string name;
  nlohmann::json message;  // the whole message, for the control's own members
};

using ClientMessage = std::variant<CommandCall, FetchCall, ControlCall>;

// The largest line a client may send; a longer one ends its connection.
inline constexpr std::size_t client_message_limit = 1024 * 1024;

// One line without its line break; fails with the text the answer carries.
Result<ClientMessage> parse_client_message(std::string_view line);

std::string command_call_line(std::uint64_t id, std::string_view name, const nlohmann::json& arguments);
std::string fetch_call_line(std::uint64_t id, const nlohmann::json& request);
std::string control_call_line(std::uint64_t id, nlohmann::json message);

}  // namespace vornix::ipc
