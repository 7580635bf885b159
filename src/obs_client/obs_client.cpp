#include "obs_client/obs_client.hpp"

#include "common/random_uuid.hpp"
#include "common/spawn_task.hpp"
#include "obs_client/obs_connection.hpp"
#include "obs_client/obs_handshake.hpp"
#include "obs_client/obs_messages.hpp"
#include "obs_client/obs_response_reader.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <utility>
#include <variant>

namespace vornix {

namespace asio = boost::asio;

ObsClient::ObsClient(AppHandle app, ChannelReceiver<ObsCommand> commands,
                     std::shared_ptr<PendingRequests> pending_requests,
                     ChannelSender<ObsResponse> responses, ObsClientTimings timings)
    : app_{app},
      commands_{std::move(commands)},
      pending_requests_{std::move(pending_requests)},
      responses_{std::move(responses)},
      timings_{timings} {}

ObsClient::~ObsClient() = default;

// One command at a time, each handled to completion, then at most one retry; commands that
// arrive meanwhile wait in the channel.
asio::awaitable<void> ObsClient::run() {
  while (auto command = co_await commands_.receive()) {
    co_await std::visit([this](auto& variant) { return handle(std::move(variant)); }, *command);
    co_await retry_if_due();
  }
}

asio::awaitable<void> ObsClient::handle(obs_command::Connect command) {
  stay_disconnected_ = false;
  pending_requests_->clear();
  last_host_ = command.host;
  last_port_ = command.port;
  last_password_ = command.password;
  // The previous connection is let go without a close frame: its read task reads on until OBS
  // ends it.
  writer_ = co_await attempt(std::move(command.host), command.port, std::move(command.password));
}

asio::awaitable<void> ObsClient::handle(obs_command::Disconnect) {
  stay_disconnected_ = true;
  pending_requests_->clear();
  if (const auto connection = std::exchange(writer_, nullptr)) co_await connection->close();
  app_.events.emit("obs-status", {{"connected", false}});
}

asio::awaitable<void> ObsClient::handle(obs_command::Request command) {
  if (!writer_) co_return;
  const std::string request_id = random_uuid();
  // Noted before the write, so that the answer can never arrive first.
  if (command.request.correlation_id) {
    pending_requests_->insert(request_id, *command.request.correlation_id);
  }
  // A failed write leaves its entry until the next clear; the read side notices the end.
  co_await writer_->write_text(obs_messages::request(request_id, command.request));
}

asio::awaitable<void> ObsClient::retry_if_due() {
  if (stay_disconnected_ || writer_ || last_host_.empty()) co_return;
  asio::steady_timer delay{co_await asio::this_coro::executor, timings_.retry_delay};
  co_await delay.async_wait(asio::as_tuple(asio::use_awaitable));
  writer_ = co_await attempt(last_host_, last_port_, last_password_);
}

asio::awaitable<std::shared_ptr<ObsConnection>> ObsClient::attempt(std::string host,
                                                                  std::uint16_t port,
                                                                  std::string password) {
  const auto executor = co_await asio::this_coro::executor;
  auto opened = co_await ObsConnection::open(executor, host, port, timings_.attempt_limit);
  if (!opened) {
    app_.diagnostics.failure("[OBS] connect failed: " + opened.error());
    co_return nullptr;
  }
  std::shared_ptr<ObsConnection> connection = std::move(*opened);
  // A refused or broken handshake ends the attempt silently; the socket closes with it.
  const auto rpc_version = co_await identify_with_obs(*connection, std::move(password));
  if (!rpc_version) co_return nullptr;

  connection->stay_open();
  app_.diagnostics.progress("[OBS] connected, rpcVersion=" + rpc_version->dump());
  app_.events.emit("obs-status", {{"connected", true}});
  spawn_task(executor, read_obs_responses(connection, app_, pending_requests_, responses_,
                                          timings_.response_room_wait));
  co_return connection;
}

void spawn_obs_client(asio::any_io_executor runtime, std::shared_ptr<ObsClient> client) {
  auto strand = asio::make_strand(std::move(runtime));
  // The completion handler owns the client for as long as its task runs.
  asio::co_spawn(strand, client->run(), [client](std::exception_ptr) {});
}

}  // namespace vornix
