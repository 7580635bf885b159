/*
 * Two probes of the loopback interface: one finds a port that is currently unused, the other asks
 * the kernel's TCP table whether a port has a listener, without connecting to it.
 */
#include "support/loopback_port.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornix::testing {

// Binding to port 0 makes the kernel choose a port, and getsockname writes it back into the same
// address. The socket is closed before returning, so another program can take the port before the
// caller uses it.
std::uint16_t free_loopback_port() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) throw std::runtime_error{"cannot open a socket"};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  sockaddr* generic = reinterpret_cast<sockaddr*>(&address);
  const bool bound = ::bind(socket, generic, sizeof address) == 0 &&
                     ::getsockname(socket, generic, &length) == 0;
  ::close(socket);
  if (!bound) throw std::runtime_error{"cannot find a free loopback port"};
  return ntohs(address.sin_port);
}

bool listening_on_loopback(std::uint16_t port) {
  // Lines like "0: 0100007F:1F90 00000000:0000 0A ...": local address and port in hex, then the
  // remote one, then the state (0A: listening).
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", static_cast<unsigned>(port));
  // If the file cannot be opened, no lines are read and the result is false.
  std::ifstream table{"/proc/net/tcp"};
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields{line};
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

}  // namespace vornix::testing
