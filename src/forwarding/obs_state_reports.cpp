/*
 * Keeps only the latest state plus a loss flag: after report(false), report(true), take_next gives
 * false, then true, then nothing.
 */
#include "forwarding/obs_state_reports.hpp"

#include <utility>

namespace vornix {

void ObsStateReports::report(bool obs_connected) {
  if (!obs_connected) lost_ = true;
  latest_ = obs_connected;
  if (arrivals_) arrivals_->notify();
}

std::optional<bool> ObsStateReports::take_next() {
  if (!latest_) return std::nullopt;
  if (std::exchange(lost_, false) && *latest_) return false;
  return std::exchange(latest_, std::nullopt);
}

}  // namespace vornix
