// The messages OBS sends once identified, read the way the read task reads them: only a
// RequestResponse for a pending request is handed on, under that request's correlation id, and
// its answer can be written to the relay.

#include "json/socket_json.hpp"
#include "fuzz_input.hpp"
#include "obs_client/obs_messages.hpp"
#include "obs_client/pending_requests.hpp"
#include "relay_client/relay_messages.hpp"

#include <string>

namespace {

using namespace vornix;
using obs_messages::Op;

const std::string pending_request_id = "request-1";
const std::string pending_correlation_id = "correlation-1";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = parse_socket_json(fuzz::text_of(data, size));
  if (!message) return 0;
  const auto response = obs_messages::request_response(*message);
  fuzz::require(response.has_value() == (obs_messages::op_of(*message) == static_cast<std::uint64_t>(Op::request_response)),
                "only a RequestResponse is taken as an answer");
  if (!response) return 0;

  PendingRequests pending;
  pending.insert(pending_request_id, PendingRequest{.correlation_id = pending_correlation_id});
  const auto request = pending.take(response->request_id);
  fuzz::require(request.has_value() == (response->request_id == pending_request_id),
                "an answer goes to its own request only");
  if (!request) return 0;
  fuzz::require(pending.empty(), "an answered request is no longer pending");

  const auto answer = relay_messages::query_response(ObsResponse{*request->correlation_id, response->response_data});
  fuzz::require(parse_socket_json(answer).has_value(), "the answer for the relay is JSON");
  return 0;
}
