#pragma once

namespace vornix {

// Whether a window could be shown: always on macOS, elsewhere when a graphical session's display
// is named in the environment.
bool graphical_session_available();

}  // namespace vornix
