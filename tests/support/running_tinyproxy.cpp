/*
 * Runs a real tinyproxy for tests, fed a configuration written into its own temporary folder. The
 * constructor writes tinyproxy.conf and then starts tinyproxy in the foreground with `-d -c`
 * pointing at that file. ready() retries a plain TCP connect through eventually, and log() reads
 * the log file that the configuration names. Members are destroyed in reverse order of
 * declaration, so process_ goes before folder_ removes the files.
 */
#include "support/running_tinyproxy.hpp"

#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornix::testing {

RunningTinyproxy::RunningTinyproxy(std::string address, std::uint16_t port, const std::string& basic_auth)
    : address_{std::move(address)}, port_{port} {
  // The path is taken once so that the `-c` argument names exactly the file written on the next
  // line.
  const auto configuration = folder_.path() / "tinyproxy.conf";
  // The BasicAuth line appears only for a non-empty `basic_auth`; with an empty one no
  // authentication is configured.
  folder_.write("tinyproxy.conf", "Port " + std::to_string(port_) + "\nListen " + address_ +
                                      "\nTimeout 30\nMaxClients 20\nLogLevel Connect\nLogFile \"" +
                                      (folder_.path() / "tinyproxy.log").string() + "\"\n" +
                                      (basic_auth.empty() ? "" : "BasicAuth " + basic_auth + "\n"));
  // process_ is emplaced only after the configuration is on disk, so tinyproxy never reads a
  // partial file.
  process_.emplace("/usr/bin/tinyproxy", std::vector<std::string>{"-d", "-c", configuration.string()});
}

bool RunningTinyproxy::ready() const {
  return eventually([this] { return accepts_connections(address_, port_); });
}

// Before tinyproxy has created its log, this answers an empty string rather than nothing.
std::string RunningTinyproxy::log() const { return folder_.read("tinyproxy.log").value_or(""); }

bool accepts_connections(const std::string& address, std::uint16_t port) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  // Only a dotted IPv4 literal parses here; a host name makes the answer false without any
  // connection attempt.
  if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return false;
  // This is one blocking connect attempt. The socket is closed whether or not it connected.
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
  ::close(socket);
  return connected;
}

}  // namespace vornix::testing
