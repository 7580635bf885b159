#pragma once

#include "agent_version.hpp"
#include "relay_close.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace vornix::dev_backend {

// Which agent versions the relay accepts: none older than the minimum, none on the block list.
class VersionPolicy {
 public:
  VersionPolicy(std::optional<AgentVersion> minimum, std::vector<AgentVersion> blocked)
      : minimum_{std::move(minimum)}, blocked_{std::move(blocked)} {}

  // The Close that refuses an agent sending this "x-agent-version", or nothing when it may stay.
  // A version that does not parse cannot be shown to be new enough, so a minimum refuses it.
  std::optional<RelayClose> refusal(std::string_view version_header) const;

 private:
  std::optional<AgentVersion> minimum_;
  std::vector<AgentVersion> blocked_;
};

}  // namespace vornix::dev_backend
