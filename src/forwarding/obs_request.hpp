#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vornix {

// A request from the backend for OBS, handed from the relay link to the OBS link.
// Constructors rather than aggregates for the reason given in obs_command.hpp.
struct ObsRequest {
  ObsRequest() = default;
  ObsRequest(std::string request_type_, std::optional<std::string> correlation_id_,
             std::optional<nlohmann::json> request_data_)
      : request_type{std::move(request_type_)},
        correlation_id{std::move(correlation_id_)},
        request_data{std::move(request_data_)} {}

  std::string request_type;
  // Without one, OBS is still asked, and its answer is only noted in the activity log.
  std::optional<std::string> correlation_id;
  std::optional<nlohmann::json> request_data;
  // Its entry in the activity log; 0 for none.
  std::uint64_t activity_id = 0;

  friend bool operator==(const ObsRequest&, const ObsRequest&) = default;
};

// A request from the backend as the lines name it: its type, then its correlation id as
// Some("...") or None.
std::string request_for_line(const ObsRequest& request);

}  // namespace vornix
