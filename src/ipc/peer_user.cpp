/*
 * Turns a connected peer's user id into a refusal text unless it equals this process's real user
 * id. A peer whose user cannot be told counts as foreign.
 */
#include "ipc/peer_user.hpp"

#include "platform/platform.hpp"

#include <sys/socket.h>
#include <unistd.h>

namespace vornix::ipc {

std::optional<std::string> foreign_listener(int socket_fd, std::string_view socket_path) {
  const auto user = platform::peer_user(socket_fd);
  if (user == ::getuid()) return std::nullopt;
  return "the process listening at " + std::string{socket_path} + " runs as user " +
         (user ? std::to_string(*user) : std::string{"(unknown)"}) + ", not as you: nothing was sent to it";
}

}  // namespace vornix::ipc
