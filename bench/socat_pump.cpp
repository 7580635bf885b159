/*
 * Runs socat as a forking TCP relay from a free loopback port to a target loopback port, and finds
 * the process that serves the connection made through it. The constructor picks the port, starts
 * the child with arguments built from that port, then polls until something listens on it, and
 * throws with socat's standard error if nothing does.
 */
#include "socat_pump.hpp"

#include "support/loopback_port.hpp"
#include "support/process_usage.hpp"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace vornix::bench {

namespace {

std::string socat_program() {
  const char* path = std::getenv("PATH");
  // PATH folders are tried in order and the first executable match wins; an unset PATH falls back
  // to two standard folders.
  std::istringstream folders{path != nullptr ? path : "/usr/bin:/bin"};
  for (std::string folder; std::getline(folders, folder, ':');) {
    const auto candidate = std::filesystem::path{folder} / "socat";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  throw std::runtime_error{"socat not found on PATH (Debian package socat; scripts/bench installs it)"};
}

std::vector<std::string> socat_arguments(std::uint16_t port, std::uint16_t target) {
  return {"TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
          "TCP:127.0.0.1:" + std::to_string(target)};
}

}  // namespace

// port_ is declared before socat_, so it is already set when the arguments are built.
SocatPump::SocatPump(std::uint16_t target)
    : port_{testing::free_loopback_port()}, socat_{socat_program(), socat_arguments(port_, target)} {
  if (!testing::eventually([this] { return testing::listening_on_loopback(port_); })) {
    throw std::runtime_error{"socat did not listen on port " + std::to_string(port_) + ": " +
                             socat_.standard_error()};
  }
}

std::optional<pid_t> SocatPump::connection_process() const {
  const auto children = testing::children_of(socat_.pid());
  // socat forks one child per connection; zero children, or several, give nothing.
  if (children.size() != 1) return std::nullopt;
  return children.front();
}

}  // namespace vornix::bench
