// What the backend sends over the relay: routing never throws, and what it routes survives being
// written out and routed again.

#include "json/socket_json.hpp"
#include "fuzz_input.hpp"
#include "relay_client/relay_messages.hpp"

#include <variant>

namespace {

using namespace vornix;
using nlohmann::json;

// Writes the announcement's event payload out and parses it back with the socket parser. The
// parsed "latest_version" must equal what was routed.
void check_version(const relay_messages::VersionAvailable& announcement) {
  // Strict dump: the event payload must be valid UTF-8 for the pages.
  const auto written = relay_messages::version_available_payload(announcement).dump();
  const auto reread = parse_socket_json(written);
  fuzz::require(reread && (*reread)["latest_version"] == announcement.latest_version,
                "a version announcement survives its payload");
}

// Rebuilds the backend message from the routed request, adding the optional fields only when
// present, and routes its dump again. The result must be a ForObs with an equal request, so route
// and this rebuild agree on field names and on absent fields.
void check_request(const ObsRequest& request) {
  fuzz::require(fuzz::is_one_line(relay_messages::forwarding_line(request)) &&
                    fuzz::is_one_line(relay_messages::dropped_request_line(request.request_type)),
                "request lines stay one line");
  json message{{"requestType", request.request_type}};
  if (request.correlation_id) message["correlationId"] = *request.correlation_id;
  if (request.request_data) message["requestData"] = *request.request_data;
  const auto rerouted = relay_messages::route(message.dump());
  const auto* again = std::get_if<relay_messages::ForObs>(&rerouted);
  fuzz::require(again != nullptr && again->request == request, "a routed request routes again the same");
  // With no correlation id or data, the answer gets an empty id and a null JSON value. That way
  // query_response is exercised for those cases too.
  const auto answer = relay_messages::query_response(
      ObsResponse{request.correlation_id.value_or(""), request.request_data.value_or(json{})});
  fuzz::require(parse_socket_json(answer).has_value(), "an answer is JSON");
}

}  // namespace

// Every input is routed as text. Only the two variants handled here are checked further; any other
// outcome just returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto routed = relay_messages::route(fuzz::text_of(data, size));
  if (const auto* announcement = std::get_if<relay_messages::VersionAvailable>(&routed)) check_version(*announcement);
  if (const auto* for_obs = std::get_if<relay_messages::ForObs>(&routed)) check_request(for_obs->request);
  return 0;
}
