#include "soak/fault_schedule.hpp"

#include "obs_client/obs_endpoint.hpp"
#include "relay_client/relay_endpoint.hpp"
#include "support/child_process.hpp"
#include "support/occurrences.hpp"

#include <cstdint>
#include <thread>

namespace vornix::testing {

namespace {

using namespace std::chrono_literals;

// Long enough for the agent to fail an attempt or two against a closed port.
constexpr std::chrono::milliseconds peer_down{1500};

Fault relay_closed_with(std::uint16_t code) {
  return {"relay closed with " + std::to_string(code), BrokenLink::relay, [code](SoakRig& rig) {
            return rig.control("close-relay", {{"code", code}}).first == 200;
          }};
}

}  // namespace

std::vector<Fault> fault_schedule(std::chrono::milliseconds stall) {
  return {
      {"backend restart", BrokenLink::relay,
       [](SoakRig& rig) {
         rig.restart_backend(peer_down);
         return true;
       }},
      relay_closed_with(1000),
      relay_closed_with(1006),
      // The headless agent refreshes its session and comes back with a new token.
      relay_closed_with(1008),
      {"OBS restart", BrokenLink::obs,
       [](SoakRig& rig) {
         rig.obs().restart(peer_down);
         return true;
       }},
      {"OBS stops reading, then reads again", BrokenLink::neither,
       [stall](SoakRig& rig) {
         rig.obs().stop_reading();
         std::this_thread::sleep_for(stall);
         rig.obs().resume_reading();
         return true;
       }},
      {"OBS stops reading, then restarts", BrokenLink::obs,
       [stall](SoakRig& rig) {
         rig.obs().stop_reading();
         std::this_thread::sleep_for(stall);
         rig.obs().restart(peer_down);
         return true;
       }},
      // Lasts until the agent has read past its limit, which takes a while.
      {"OBS message over 64 MiB", BrokenLink::obs,
       [](SoakRig& rig) {
         const auto dropped = [&rig] {
           return occurrences(rig.agent().standard_error(), "[OBS] message over 64 MiB dropped");
         };
         const std::size_t earlier = dropped();
         rig.obs().send_to_identified(obs_message_max + 1);
         return eventually([&] { return dropped() > earlier; }, 60s);
       }},
      {"backend message over 1 MiB", BrokenLink::relay,
       [](SoakRig& rig) {
         return rig.control("send-raw", {{"bytes", relay_message_max + 1}}).first == 200;
       }},
  };
}

}  // namespace vornix::testing
