#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace vornix::ipc {

// Why nothing may be sent over a socket connected to `socket_path`: its listener runs as another
// user (or as one the system cannot tell). A password or a sign-in link goes only to a process
// of this user's: the socket's folder should see to that, but a folder someone else could make
// first must not decide it.
std::optional<std::string> foreign_listener(int socket_fd, std::string_view socket_path);

}  // namespace vornix::ipc
