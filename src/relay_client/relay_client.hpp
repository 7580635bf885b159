#pragma once

#include "common/app_handle.hpp"
#include "common/arrival_signal.hpp"
#include "common/bounded_channel.hpp"
#include "common/obs_command.hpp"
#include "common/obs_response.hpp"
#include "common/relay_command.hpp"
#include "relay_client/relay_connection.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace vornix {

struct RelayClientTimings {
  using duration = std::chrono::steady_clock::duration;
  // The wait after a failure or a lost connection starts here and doubles with every wait that
  // runs out, up to the longest.
  duration first_backoff = std::chrono::seconds{1};
  duration longest_backoff = std::chrono::seconds{30};
  // Name resolution, TCP, TLS and the upgrade together; running out counts as a failed attempt.
  duration attempt_limit = std::chrono::seconds{20};
  // Told the length of every backoff wait as it begins; for tests and diagnostics.
  std::function<void(duration)> backoff_observer;
};

// The link to the backend's relay endpoint: one task that connects when it has credentials,
// reconnects with a growing delay, stops on the backend's refusals, forwards the backend's OBS
// requests to the OBS link and OBS's answers and state back, and reports "relay-status",
// "relay-error" and "version-available" through `app`.
class RelayClient {
 public:
  RelayClient(AppHandle app, boost::asio::any_io_executor executor,
              ChannelReceiver<RelayCommand> commands, ChannelReceiver<ObsResponse> obs_responses,
              ChannelSender<ObsCommand> obs_commands, RelayClientTimings timings = {});
  ~RelayClient();

  // Runs until the command channel closes, on the executor given above (a strand).
  boost::asio::awaitable<void> run();

 private:
  enum class State {
    idle,          // no credentials, or told to stay away: waits for a Connect
    connecting,    // one attempt, and while it holds, the connection
    backoff_wait,  // the delay before the next attempt
    ended          // the command channel closed
  };
  using ConnectedInput = std::variant<RelayFrame, ObsResponse, RelayCommand>;

  boost::asio::awaitable<State> idle();
  boost::asio::awaitable<State> connect_and_serve();
  boost::asio::awaitable<State> backoff_wait();

  boost::asio::awaitable<State> serve(RelayConnection& connection, ChannelReceiver<RelayFrame>& frames);
  boost::asio::awaitable<ConnectedInput> next_connected_input(ChannelReceiver<RelayFrame>& frames);
  boost::asio::awaitable<std::optional<State>> handle(RelayConnection& connection, RelayFrame frame);
  boost::asio::awaitable<std::optional<State>> handle(RelayConnection& connection, ObsResponse response);
  boost::asio::awaitable<std::optional<State>> handle(RelayConnection& connection, RelayCommand command);
  boost::asio::awaitable<void> route(RelayConnection& connection, const std::string& text);

  void take_credentials(relay_command::Connect connect);
  State go_idle();
  void report_open_failure(const RelayOpenFailure& failure);

  AppHandle app_;
  boost::asio::any_io_executor executor_;
  ChannelReceiver<RelayCommand> commands_;
  ChannelReceiver<ObsResponse> obs_responses_;
  ChannelSender<ObsCommand> obs_commands_;
  RelayClientTimings timings_;
  std::shared_ptr<ArrivalSignal> arrivals_;
  std::unique_ptr<boost::asio::ssl::context> tls_;

  std::string base_url_;
  std::string access_token_;
  std::string api_key_;
  bool idle_ = false;
  std::chrono::steady_clock::duration backoff_;
  std::size_t next_source_ = 0;  // where the next round over the connected state's sources starts
};

// Starts the relay link on a strand of its own.
void spawn_relay_client(AppHandle app, boost::asio::any_io_executor runtime,
                        ChannelReceiver<RelayCommand> commands,
                        ChannelReceiver<ObsResponse> obs_responses,
                        ChannelSender<ObsCommand> obs_commands, RelayClientTimings timings = {});

}  // namespace vornix
