#pragma once

#include "vocabulary/result.hpp"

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
// The window passes a page's JSON text on unread: as "argumentsText" in place of "arguments", and
// as "fetchText" in place of "fetch", each a JSON string holding the text (see page_command_call_line).

struct CommandCall {
  std::uint64_t id = 0;
  std::string name;
  // As the command dispatcher takes them, which refuses what is not an object (null is none), as
  // it does for the pages.
  nlohmann::json arguments;
};

struct FetchCall {
  std::uint64_t id = 0;
  nlohmann::json request;  // as the page HTTP plug-in takes it
};

// A call that is answered under its id but not carried out: the page's text in it is not JSON.
// The page waits for that answer, which an answer without an id would never settle.
struct RefusedCall {
  std::uint64_t id = 0;
  std::string error;
};

struct ControlCall {
  std::uint64_t id = 0;
  std::string name;
  nlohmann::json message;  // the whole message, for the control's own members
};

using ClientMessage = std::variant<CommandCall, FetchCall, ControlCall, RefusedCall>;

// The largest line a client may send; a longer one ends its connection.
inline constexpr std::size_t client_message_limit = 1024 * 1024;

// One line without its line break; fails with the text the answer carries.
Result<ClientMessage> parse_client_message(std::string_view line);

std::string command_call_line(std::uint64_t id, std::string_view name, const nlohmann::json& arguments);
std::string fetch_call_line(std::uint64_t id, const nlohmann::json& request);
// A page's call with the JSON text the page gave, which the window does not read: the core reads
// it, strictly and once, and answers a text that is not JSON under the call's id. The text goes on
// the line as a JSON string rather than in place of the value. Put there verbatim it would have to
// be checked to be exactly one JSON value first, or text such as `{}, "fetch": {...}` would add
// members of its own, and a line break in it would end the line early; that check is the very
// reading the core does. As a string, nothing in it can reach beyond its own member.
std::string page_command_call_line(std::uint64_t id, std::string_view name, std::string_view arguments_text);
std::string page_fetch_call_line(std::uint64_t id, std::string_view request_text);
std::string control_call_line(std::uint64_t id, nlohmann::json message);

}  // namespace vornix::ipc
