#pragma once

#include <optional>

#include <sys/types.h>

namespace vornix::ipc {

// The user of the process at the other end of a connected local socket; nothing when the
// system cannot tell.
std::optional<uid_t> peer_user(int socket_fd);

}  // namespace vornix::ipc
