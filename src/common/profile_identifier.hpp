#pragma once

#include <string>

namespace vornix {

// The name the agent's data folder, log folder, secrets and single-instance socket go by: the
// bundle identifier, or for a profile of its own (VORNIX_PROFILE, such as the demo that
// scripts/run starts) the bundle identifier, a dot and the profile's name, so that a demo never
// touches the user's real settings or sign-in.
std::string profile_identifier();

}  // namespace vornix
