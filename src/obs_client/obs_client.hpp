#pragma once

#include "common/app_handle.hpp"
#include "common/bounded_channel.hpp"
#include "common/obs_command.hpp"
#include "common/obs_response.hpp"
#include "obs_client/pending_requests.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace vornix {

class ObsConnection;

struct ObsClientTimings {
  // After a handled command that leaves the link down, one more attempt follows this much later.
  std::chrono::steady_clock::duration retry_delay = std::chrono::seconds{5};
  // A server that accepts the connection but never completes the handshake must not keep the
  // link from its commands: the whole attempt gets this long.
  std::chrono::steady_clock::duration attempt_limit = std::chrono::seconds{10};
  // A response waits this long for room in a full response channel (the relay link is down and
  // not reading) before it is dropped, so that reading OBS never stops for good.
  std::chrono::steady_clock::duration response_room_wait = std::chrono::seconds{10};
};

// The link to OBS Studio's WebSocket server: one task that takes one command at a time from the
// OBS command channel, holds at most one connection, and makes one retry after a command that
// leaves it unconnected. It reports "obs-status" and the "[OBS] " lines through `app`.
class ObsClient {
 public:
  ObsClient(AppHandle app, ChannelReceiver<ObsCommand> commands,
            std::shared_ptr<PendingRequests> pending_requests, ChannelSender<ObsResponse> responses,
            ObsClientTimings timings = {});
  ~ObsClient();

  // Runs until the command channel closes. Every connection and its read task live on the
  // executor this runs on, which must therefore be a strand (or single-threaded).
  boost::asio::awaitable<void> run();

 private:
  boost::asio::awaitable<void> handle(obs_command::Connect command);
  boost::asio::awaitable<void> handle(obs_command::Disconnect command);
  boost::asio::awaitable<void> handle(obs_command::Request command);
  boost::asio::awaitable<void> retry_if_due();
  boost::asio::awaitable<std::shared_ptr<ObsConnection>> attempt(std::string host,
                                                                 std::uint16_t port,
                                                                 std::string password);

  AppHandle app_;
  ChannelReceiver<ObsCommand> commands_;
  std::shared_ptr<PendingRequests> pending_requests_;
  ChannelSender<ObsResponse> responses_;
  ObsClientTimings timings_;

  std::shared_ptr<ObsConnection> writer_;
  bool stay_disconnected_ = false;
  std::string last_host_;
  std::uint16_t last_port_ = 4455;
  std::string last_password_;
};

// Starts the OBS link on a strand of its own.
void spawn_obs_client(boost::asio::any_io_executor runtime, std::shared_ptr<ObsClient> client);

}  // namespace vornix
