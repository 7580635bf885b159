#pragma once

#include "backend_api.hpp"
#include "event_log.hpp"
#include "relay_hub.hpp"

#include "vocabulary/result.hpp"

#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace vornix::dev_backend {

// The sockets: HTTP/1.1 for the API (with keep-alive) and the WebSocket relay endpoint
// "/user/obs-agent/relay", on one port. Everything else is the API's and the hub's business.
class NetworkServer {
 public:
  NetworkServer(boost::asio::io_context& io, BackendApi& api, RelayHub& hub, EventLog& log);
  ~NetworkServer();
  NetworkServer(const NetworkServer&) = delete;
  NetworkServer& operator=(const NetworkServer&) = delete;

  // Binds and starts accepting; answers the port bound (useful with port 0), or why it could not.
  Result<std::uint16_t> listen(const std::string& host, std::uint16_t port);

  // Stops accepting new connections.
  void stop();

 private:
  struct Listener;
  std::unique_ptr<Listener> listener_;
};

}  // namespace vornix::dev_backend
