#pragma once

#include "forwarding/activity_log.hpp"

#include <optional>
#include <string>

namespace vornix {

// A desktop notification, as the tray shows it.
struct DesktopNotice {
  std::string title;
  std::string text;

  friend bool operator==(const DesktopNotice&, const DesktopNotice&) = default;
};

// What the user is told of a request from the service once OBS has done it, when it started or
// stopped the stream or a recording; nothing for any other entry. A toggle is told by the state
// OBS answered with, and not at all without one.
std::optional<DesktopNotice> stream_notice(const ActivityEntry& entry);

}  // namespace vornix
