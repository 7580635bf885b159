#pragma once

#include "soak/soak_rig.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vornix::testing {

// The link a fault must make the agent connect again.
enum class BrokenLink { relay, obs, neither };

// One fault the soak puts the agent through. `cause` brings it about and ends it, answering
// whether the rig carried it out; the agent may still be reconnecting when it returns.
struct Fault {
  std::string name;
  BrokenLink breaks;
  std::function<bool(SoakRig&)> cause;
};

// One round of every fault, each lasting about `stall` where it lasts at all.
std::vector<Fault> fault_schedule(std::chrono::milliseconds stall);

}  // namespace vornix::testing
