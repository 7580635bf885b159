#pragma once

#include <string>

namespace vornix {

// The relay API key of this deployment: the VORNIX_RELAY_API_KEY environment variable when set,
// else the key the agent was built with; empty when there is none. Kept in memory only.
std::string configured_relay_api_key();

}  // namespace vornix
