#pragma once

#include <string>

namespace vornix {

// The name of the profile the agent runs in (VORNIX_PROFILE, such as the demo that scripts/run
// starts) as it goes into paths: anything but letters, digits, '-' and '_' turned into '-'.
// Empty for the user's own profile.
std::string profile_name();

// The name the agent's data folder, log folder, secrets, single-instance socket and desktop
// entries go by: the bundle identifier, or for a profile of its own the bundle identifier, a dot
// and the profile's name, so that a demo never touches the user's real settings or sign-in.
std::string profile_identifier();

}  // namespace vornix
