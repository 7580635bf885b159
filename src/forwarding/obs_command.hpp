#pragma once

#include "forwarding/obs_request.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace vornix {

// Channel messages have constructors on purpose: g++ 12 destroys a braced aggregate temporary
// inside a co_await expression twice, and messages are built right in `co_await send(...)`.

namespace obs_command {

// Open a connection with these parameters, replacing any current one.
struct Connect {
  Connect() = default;
  Connect(std::string host_, std::uint16_t port_, std::string password_)
      : host{std::move(host_)}, port{port_}, password{std::move(password_)} {}

  std::string host;
  std::uint16_t port = 4455;
  std::string password;  // empty: OBS asks for none

  friend bool operator==(const Connect&, const Connect&) = default;
};

// Close the connection and stop retrying.
struct Disconnect {
  friend bool operator==(const Disconnect&, const Disconnect&) = default;
};

// Forward one request to OBS.
struct Request {
  Request() = default;
  explicit Request(ObsRequest request_) : request{std::move(request_)} {}

  ObsRequest request;

  friend bool operator==(const Request&, const Request&) = default;
};

}  // namespace obs_command

// What the OBS command channel carries to the ObsClient.
using ObsCommand = std::variant<obs_command::Connect, obs_command::Disconnect, obs_command::Request>;

}  // namespace vornix
