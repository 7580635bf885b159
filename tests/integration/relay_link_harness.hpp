#pragma once

#include "async/spawn_task.hpp"
#include "relay_client/relay_client.hpp"
#include "support/loop_test.hpp"
#include "support/temporary_folder.hpp"
#include "support/timeline.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vornix::testing {

inline const std::string relay_up = R"(relay-status {"connected":true})";
inline const std::string relay_down = R"(relay-status {"connected":false})";
// The agent_status every connection opens with until the OBS link has reported its state.
inline const std::string status_disconnected = R"({"status":"disconnected","type":"agent_status"})";

// A RelayClient on a loop that the test thread runs, with shortened delays. The test plays the
// rest of the agent: it sends the relay commands and the OBS link's answers, and takes what the
// relay forwards to OBS.
class RelayLinkHarness : public LoopTest {
 protected:
  RelayLinkHarness() {
    events.listen_to_all([this](std::string_view name, const EventPayload& payload) {
      timeline.event(name, payload);
    });
  }

  void start_client() {
    client = spawn_relay_client(AppHandle{events, timeline}, RequestOversight{permission, activity}, io.get_executor(),
                       std::move(commands.receiver), obs_states,
                       std::move(obs_responses.receiver), obs_commands.sender, timings);
  }

  void command(RelayCommand next) { spawn_task(io, commands.sender.send(std::move(next))); }

  void connect_to(const std::string& base_url, std::string token = "access-token", std::string api_key = "") {
    command(relay_command::Connect{base_url, std::move(token), std::move(api_key)});
  }

  void obs_state(bool connected) { obs_states->report(connected); }

  void obs_answer(ObsResponse response) { spawn_task(io, obs_responses.sender.send(std::move(response))); }

  // Everything the relay has handed to the OBS link so far, as OBS will be asked: without the
  // requests' activity ids, which the tests of the activity log look at.
  std::vector<ObsCommand> forwarded() {
    std::vector<ObsCommand> taken;
    while (auto next = obs_commands.receiver.try_receive()) {
      if (auto* request = std::get_if<obs_command::Request>(&*next)) request->request.activity_id = 0;
      taken.push_back(std::move(*next));
    }
    return taken;
  }

  bool run_until_entry(const std::string& entry, std::size_t times = 1) {
    return run_until([&] { return timeline.count(entry) >= times; });
  }

  // How many attempts to connect the link has begun so far.
  std::size_t attempts() const {
    const auto entries = timeline.entries();
    return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const std::string& entry) {
      return entry.starts_with("out: [Relay] connecting to ");
    }));
  }

  static std::string ws_url(std::uint16_t port) { return "ws://127.0.0.1:" + std::to_string(port); }

  // What one successful attempt at `base_url` writes and emits.
  static std::vector<std::string> connection_opened(const std::string& base_url) {
    return {"out: [Relay] connecting to " + base_url + "/user/obs-agent/relay", "out: [Relay] connected",
            relay_up};
  }

  EventBus events;
  Timeline timeline;
  TemporaryFolder data_folder;
  PermissionSetting permission{data_folder.path() / permission_level_file_name, permission_level_form, timeline};
  ActivityLog activity;
  BoundedChannel<RelayCommand> commands = make_bounded_channel<RelayCommand>(io.get_executor());
  BoundedChannel<ObsResponse> obs_responses = make_bounded_channel<ObsResponse>(io.get_executor());
  std::shared_ptr<ObsStateReports> obs_states = std::make_shared<ObsStateReports>();
  std::shared_ptr<RelayClient> client;
  BoundedChannel<ObsCommand> obs_commands = make_bounded_channel<ObsCommand>(io.get_executor());
  RelayClientTimings timings{.first_backoff = std::chrono::milliseconds{50},
                             .longest_backoff = std::chrono::milliseconds{400},
                             .attempt_limit = std::chrono::seconds{5},
                             .write_deadline = {}};
};

}  // namespace vornix::testing
