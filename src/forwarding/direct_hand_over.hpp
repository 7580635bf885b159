#pragma once

#include "forwarding/obs_request.hpp"
#include "forwarding/obs_response.hpp"

namespace vornix {

// The two links hand a request or an answer straight to each other when they run on one thread
// and the other side can take it at once: no queue between them, no wake-up of the other link's
// task. When it cannot (the other link is down, its connection's queue is full, or earlier items
// still wait in the queue between them, which nothing may overtake), the caller keeps the item and
// sends it through the queue as before. Called only on the thread both links share.

// The OBS link, as the relay link hands it requests.
class ObsRequestTaker {
 public:
  virtual ~ObsRequestTaker() = default;
  // Takes the request when it can go to OBS now; otherwise leaves it as it was.
  virtual bool forward_now(ObsRequest& request) = 0;
};

// The relay link, as the OBS link hands it answers.
class ObsAnswerTaker {
 public:
  virtual ~ObsAnswerTaker() = default;
  // Takes the answer when it can go to the backend now; otherwise leaves it as it was.
  virtual bool send_now(ObsResponse& answer) = 0;
};

}  // namespace vornix
