#pragma once

#include "support/child_process.hpp"

#include <cstdint>
#include <optional>

#include <sys/types.h>

namespace vornix::bench {

// socat as a byte pump between 127.0.0.1:<port>, a free port, and 127.0.0.1:<target>: the floor
// that forwarding bytes between two sockets costs, with none of the agent's work. socat serves
// each connection in a process it forks for it.
class SocatPump {
 public:
  // Starts socat (found on PATH) and waits until it listens; throws when it cannot.
  explicit SocatPump(std::uint16_t target);

  std::uint16_t port() const { return port_; }
  // The process serving the connection made through the pump; nothing while there is none, or
  // more than one.
  std::optional<pid_t> connection_process() const;

 private:
  std::uint16_t port_;
  testing::ChildProcess socat_;
};

}  // namespace vornix::bench
