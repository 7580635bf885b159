/*
 * Drives an ObsClient from the test thread: commands go in through one bounded channel, responses
 * come out through another, and listeners installed at construction record each obs-status payload
 * and obs-state name in order. Commands are sent from spawned tasks, so they only take effect
 * while the test runs the loop through run_until or run_for. start_client moves the command
 * receiver into the client, so a second call would hand over a moved-from receiver. The pending
 * table, state reports and timings are the same objects the client holds, so tests inspect or seed
 * them directly.
 */
#pragma once

#include "async/spawn_task.hpp"
#include "obs_client/obs_client.hpp"
#include "support/loop_test.hpp"
#include "support/recording_diagnostics.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornix::testing {

inline const std::string connected = R"({"connected":true})";
inline const std::string disconnected = R"({"connected":false})";

// An ObsClient on a loop that the test thread runs, with shortened timings, recording its
// "obs-status" events, its diagnostic lines and its responses.
class ObsLinkHarness : public LoopTest {
 protected:
  // The listeners are in place before any client exists, so no event from start_client onward is
  // missed.
  ObsLinkHarness() {
    events.listen("obs-status", [this](const EventPayload& payload) {
      // Stores the whole payload as compact JSON text, which is why tests compare against the
      // connected and disconnected strings above.
      statuses.push_back(payload.dump());
    });
    events.listen("obs-state", [this](const EventPayload& payload) {
      states.push_back(payload["state"].get<std::string>());
    });
  }

  void start_client() {
    client = spawn_obs_client(AppHandle{events, diagnostics}, RequestOversight{permission, activity}, io.get_executor(),
                     std::move(commands.receiver), pending, responses.sender, obs_states, timings);
  }

  // send is a coroutine, so it is spawned on io and delivers the command only once the loop runs.
  void command(ObsCommand next) { spawn_task(io, commands.sender.send(std::move(next))); }

  void connect_to(std::uint16_t port, std::string password = "") {
    command(obs_command::Connect{"127.0.0.1", port, std::move(password)});
  }

  void request(std::string type, std::optional<std::string> correlation_id) {
    command(obs_command::Request{ObsRequest{std::move(type), std::move(correlation_id), std::nullopt}});
  }

  // A request as the relay hands it on: with its entry in the log.
  void logged_request(std::string type, std::optional<std::string> correlation_id) {
    ObsRequest request{type, std::move(correlation_id), std::nullopt};
    // Registers the request in the activity log first, noting whether it has a correlation id, and
    // carries the returned id along with the command.
    request.activity_id = activity.add(type, request.correlation_id.has_value(), 50);
    command(obs_command::Request{std::move(request)});
  }

  // The next `count` responses, or fewer when they do not come.
  std::vector<ObsResponse> received_responses(std::size_t count) {
    // Shared, because the task may outlive this call when responses fail to come.
    auto received = std::make_shared<std::vector<ObsResponse>>();
    // A captureless lambda invoked at once: its arguments live in the coroutine frame, whereas
    // captures would die with the temporary lambda before the coroutine resumes. The receiver is a
    // fixture member and outlives the task.
    spawn_task(io, [](std::shared_ptr<std::vector<ObsResponse>> into, ChannelReceiver<ObsResponse>& from,
                      std::size_t wanted) -> boost::asio::awaitable<void> {
      while (into->size() < wanted) into->push_back(*co_await from.receive());
    }(received, responses.receiver, count));
    // The result of run_until is ignored: on a timeout the caller gets whatever arrived, and its
    // own size assertion reports the shortfall.
    run_until([&] { return received->size() == count; });
    return *received;
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> texts;
    for (const auto& line : diagnostics.lines()) {
      // Progress lines are prefixed "out: ", every other stream "err: ", matching the expected
      // texts in the tests.
      texts.push_back((line.stream == RecordingDiagnostics::Line::Stream::progress ? "out: " : "err: ") + line.text);
    }
    return texts;
  }

  EventBus events;
  RecordingDiagnostics diagnostics;
  TemporaryFolder data_folder;
  // Declared after data_folder, whose path it needs; member order sets construction order.
  PermissionSetting permission{data_folder.path() / permission_level_file_name, permission_level_form, diagnostics};
  ActivityLog activity;
  std::vector<std::string> statuses;
  std::vector<std::string> states;  // "obs-state"'s "state", in order
  // Both channels use io's executor; io belongs to the LoopTest base, which is built before any
  // member.
  BoundedChannel<ObsCommand> commands = make_bounded_channel<ObsCommand>(io.get_executor());
  BoundedChannel<ObsResponse> responses = make_bounded_channel<ObsResponse>(io.get_executor());
  std::shared_ptr<ObsStateReports> obs_states = std::make_shared<ObsStateReports>();
  std::shared_ptr<ObsClient> client;
  std::shared_ptr<PendingRequests> pending = std::make_shared<PendingRequests>();
  // Timings kept well below the waits the tests use, such as the two seconds after a refused
  // password, so a backoff or retry would show within them.
  ObsClientTimings timings{.backoff = Backoff{std::chrono::milliseconds{100}, std::chrono::milliseconds{400}},
                           .attempt_limit = std::chrono::seconds{1},
                           .response_room_wait = std::chrono::milliseconds{300},
                           .write_deadline = WriteDeadline{std::chrono::milliseconds{500}, 256 * 1024}};
};

}  // namespace vornix::testing
