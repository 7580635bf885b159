#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornix::obs_messages {

// The obs-websocket message kinds the agent handles.
enum class Op : std::uint64_t { hello = 0, identify = 1, identified = 2, event = 5, request = 6, request_response = 7 };

// The message's "op", when it is a non-negative integer.
std::optional<std::uint64_t> op_of(const nlohmann::json& message);

// The Identify that answers `hello`, with the authentication string when OBS asks for one and
// there is a password to compute it from. It subscribes to OBS's general events only: the agent
// passes no event on, and among them is the one that says OBS is shutting down.
std::string identify(const nlohmann::json& hello, std::string_view password);

// Identified's "negotiatedRpcVersion", null when it has none.
nlohmann::json negotiated_rpc_version(const nlohmann::json& identified);

// A Request message; `request_data` is null when the request had none.
std::string request(std::string_view request_id, std::string_view request_type, nlohmann::json request_data);

struct RequestResponse {
  std::string request_id;  // empty when OBS sent none
  nlohmann::json response_data;  // null when OBS sent none
  // Whether OBS reports that it did what was asked ("requestStatus"."result" is true).
  bool succeeded = false;
  // "requestStatus"."code"; 0 when OBS sent none.
  std::uint64_t status_code = 0;
  // "responseData"."outputActive" when OBS sent it: whether a toggled output (the stream, a
  // recording) runs now. The one thing of an answer's data the agent itself reads.
  std::optional<bool> output_active;
};

// Whether `message` is OBS's ExitStarted event: OBS is shutting down.
bool announces_exit(const nlohmann::json& message);

// The parts of a RequestResponse the agent uses (taken out of `message`); nothing for any other
// message.
std::optional<RequestResponse> request_response(nlohmann::json message);

}  // namespace vornix::obs_messages
