#pragma once

#include "async/arrival_signal.hpp"

#include <memory>
#include <optional>

namespace vornix {

// The OBS link's state, on its way to the relay link, which tells the backend. The OBS link reports
// without ever waiting; the relay link takes the states when it gets round to it. Only the latest
// state is kept, and whether OBS was lost since the last take: the backend hears of every loss,
// and nothing piles up while the relay link is away. Used on the one thread both links share.
class ObsStateReports {
 public:
  void report(bool obs_connected);

  // The next state to tell, oldest first: a loss that a later connection would hide comes before
  // that connection. Nothing when all has been told.
  std::optional<bool> take_next();

  // From now on every report wakes `signal`.
  void notify_arrivals_to(std::shared_ptr<ArrivalSignal> signal) { arrivals_ = std::move(signal); }

 private:
  std::optional<bool> latest_;
  bool lost_ = false;
  std::shared_ptr<ArrivalSignal> arrivals_;
};

}  // namespace vornix
