#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace vornix {

// OBS's answer to an ObsRequest, on its way back to the backend.
// Constructors rather than aggregates for the reason given in obs_command.hpp.
struct ObsResponse {
  ObsResponse() = default;
  ObsResponse(std::string correlation_id_, nlohmann::json response_data_)
      : correlation_id{std::move(correlation_id_)}, response_data(std::move(response_data_)) {}

  std::string correlation_id;
  nlohmann::json response_data;  // null when OBS sent none

  friend bool operator==(const ObsResponse&, const ObsResponse&) = default;
};

}  // namespace vornix
