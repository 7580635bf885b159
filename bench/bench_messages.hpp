#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vornix::bench {

// The messages the bench's peers exchange: obs-websocket v5 (op 0 Hello, 1 Identify, 2 Identified,
// 6 Request, 7 RequestResponse) and the relay's OBS requests and query_response answers. Every
// request asks for GetVersion with the same small requestData, whichever path it takes.

// The OBS-like responder's side.
std::string obs_hello();  // without an authentication challenge
std::string obs_identified();
// Whether `text` is an Identify (op 1).
bool is_obs_identify(std::string_view text);
// The RequestResponse (op 7) to a Request (op 6): its requestType and requestId, a successful
// requestStatus and small responseData; nothing for any other message.
std::optional<std::string> obs_response_to(std::string_view text);

// The OBS-protocol client's side.
std::string obs_identify();
bool is_obs_identified(std::string_view text);
std::string obs_request(std::string_view request_id);
// The requestId of a RequestResponse; nothing for any other message.
std::optional<std::string> obs_answered_id(std::string_view text);

// The relay's side: an OBS request as the backend sends it, and the correlationId of the agent's
// query_response (nothing for anything else, such as agent_status).
std::string relay_request(std::string_view correlation_id);
std::optional<std::string> relay_answered_id(std::string_view text);

}  // namespace vornix::bench
