#pragma once

#include "support/child_process.hpp"
#include "support/temporary_folder.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vornix::testing {

// A real HTTP proxy: tinyproxy in the foreground on `address`:`port`, allowing every client and
// every port, logging each request it takes to a file of its own; with `basic_auth` ("USER
// PASSWORD") it asks for Basic authentication. Killed when the object goes.
class RunningTinyproxy {
 public:
  RunningTinyproxy(std::string address, std::uint16_t port, const std::string& basic_auth = "");

  // Whether it accepts connections, waiting a few seconds for it to start.
  bool ready() const;

  // The request lines it took so far ("CONNECT host:port HTTP/1.1", "POST http://… HTTP/1.1").
  std::string log() const;

 private:
  std::string address_;
  std::uint16_t port_;
  TemporaryFolder folder_;
  std::optional<ChildProcess> process_;
};

// Whether a TCP connection to `address`:`port` is accepted now.
bool accepts_connections(const std::string& address, std::uint16_t port);

}  // namespace vornix::testing
