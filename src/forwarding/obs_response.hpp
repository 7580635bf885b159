#pragma once

#include "forwarding/byte_budget.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <utility>

namespace vornix {

// OBS's answer to an ObsRequest, on its way back to the backend.
// Constructors rather than aggregates for the reason given in obs_command.hpp.
struct ObsResponse {
  ObsResponse() = default;
  ObsResponse(std::string correlation_id_, nlohmann::json response_data_, ByteLease held_ = {})
      : correlation_id{std::move(correlation_id_)},
        response_data(std::move(response_data_)),
        held{std::move(held_)} {}

  std::string correlation_id;
  nlohmann::json response_data;  // null when OBS sent none
  // The share of the response queue's byte budget this answer holds until it has been sent.
  ByteLease held;

  friend bool operator==(const ObsResponse& a, const ObsResponse& b) {
    return a.correlation_id == b.correlation_id && a.response_data == b.response_data;
  }
};

}  // namespace vornix
