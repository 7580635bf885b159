/*
 * Turns an answered activity entry into a desktop notice by finding its request type in a fixed
 * table of start, stop and toggle requests for the stream and for recording. The table gives the
 * output and, for start and stop, the direction; a toggle takes its direction from the output
 * state OBS answered with.
 */
#include "state/stream_notice.hpp"

#include <array>
#include <string_view>

namespace vornix {

namespace {

enum class Output { stream, recording };

// What a request does to an output: start it, stop it, or either (a toggle: OBS's answer says).
struct OutputRequest {
  std::string_view request_type;
  Output output;
  std::optional<bool> starts;
};

constexpr std::array output_requests{
    OutputRequest{"StartStream", Output::stream, true},     OutputRequest{"StopStream", Output::stream, false},
    OutputRequest{"ToggleStream", Output::stream, std::nullopt},
    OutputRequest{"StartRecord", Output::recording, true},  OutputRequest{"StopRecord", Output::recording, false},
    OutputRequest{"ToggleRecord", Output::recording, std::nullopt},
};

DesktopNotice notice_of(Output output, bool started) {
  if (output == Output::stream) {
    return started ? DesktopNotice{"Vornix started your stream", "The Vornix service started streaming in OBS."}
                   : DesktopNotice{"Vornix stopped your stream", "The Vornix service stopped streaming in OBS."};
  }
  return started ? DesktopNotice{"Vornix started recording", "The Vornix service started a recording in OBS."}
                 : DesktopNotice{"Vornix stopped recording", "The Vornix service stopped the recording in OBS."};
}

}  // namespace

std::optional<DesktopNotice> stream_notice(const ActivityEntry& entry) {
  if (entry.outcome != ActivityOutcome::answered) return std::nullopt;
  for (const auto& request : output_requests) {
    if (request.request_type != entry.request_type) continue;
    // For example, "StopRecord" gives false from the table whatever OBS answered, while
    // "ToggleStream" uses entry.output_active, so an answer with output_active true yields the
    // "started your stream" notice.
    const auto started = request.starts ? request.starts : entry.output_active;
    if (!started) return std::nullopt;
    return notice_of(request.output, *started);
  }
  return std::nullopt;
}

}  // namespace vornix
