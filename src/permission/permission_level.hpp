#pragma once

#include <optional>
#include <string_view>

namespace vornix {

// How far the user lets the service reach into their OBS, set on this machine.
enum class PermissionLevel {
  full_control,    // everything is forwarded
  stream_control,  // the show: scenes, sources, transitions, audio, streaming, recording, replays, reads
  watch_only,      // reads that hold no secrets, and no screenshots
};

// "full_control", "stream_control", "watch_only": the names in the level's file, the commands
// and the pages.
std::string_view permission_level_name(PermissionLevel level);
std::optional<PermissionLevel> permission_level_named(std::string_view name);

// What a request may do to OBS; request_reach (request_reach.hpp) tells it for each type.
enum class RequestReach {
  read,            // reads OBS's state, and nothing beyond OBS itself
  sensitive_read,  // reads what may hold secrets or show the machine around OBS: the stream key,
                   // sources' settings (addresses with tokens, passwords, local paths), window titles
  show,            // changes the show within what stream control allows
  beyond_the_show, // writes files, reads files or the screen, redirects the stream, changes
                   // profiles, collections or settings, deletes what the show cannot make again,
                   // presses hotkeys, calls plugins
};

// Whether a request of this reach goes to OBS at this level: sensitive reads, what lies beyond the
// show and a type the table does not know (nothing: a request added to OBS after this agent) only
// at full control.
bool permits(PermissionLevel level, std::optional<RequestReach> reach);

}  // namespace vornix
