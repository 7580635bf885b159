#include "ipc/peer_user.hpp"

#include <sys/socket.h>
#include <unistd.h>

namespace vornix::ipc {

std::optional<uid_t> peer_user(int socket_fd) {
#if defined(__APPLE__)
  uid_t user = 0;
  gid_t group = 0;
  if (::getpeereid(socket_fd, &user, &group) != 0) return std::nullopt;
  return user;
#else
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket_fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
#endif
}

std::optional<std::string> foreign_listener(int socket_fd, std::string_view socket_path) {
  const auto user = peer_user(socket_fd);
  if (user == ::getuid()) return std::nullopt;
  return "the process listening at " + std::string{socket_path} + " runs as user " +
         (user ? std::to_string(*user) : std::string{"(unknown)"}) + ", not as you: nothing was sent to it";
}

}  // namespace vornix::ipc
