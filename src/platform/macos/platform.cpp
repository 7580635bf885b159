#include "platform/platform.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include <mach-o/dyld.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornix::platform {

namespace {

std::optional<std::filesystem::path> in_library(const char* folder) {
  const auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / "Library" / folder;
}

void set_tcp_option(int socket, int option, int value) {
  ::setsockopt(socket, IPPROTO_TCP, option, &value, sizeof value);
}

}  // namespace

std::string_view name() { return "macos"; }

bool has_graphical_session() { return true; }

std::optional<std::filesystem::path> base_folder(BaseFolder folder) {
  switch (folder) {
    case BaseFolder::data:
    case BaseFolder::state: return in_library("Application Support");
    case BaseFolder::logs: return in_library("Logs");
    case BaseFolder::login_items: return in_library("LaunchAgents");
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> user_runtime_folder() {
  std::string folder(1024, '\0');
  const std::size_t length = ::confstr(_CS_DARWIN_USER_TEMP_DIR, folder.data(), folder.size());
  if (length == 0 || length > folder.size()) return std::nullopt;
  folder.resize(length - 1);
  return std::filesystem::path{folder};
}

LoginItemForm login_item_form() { return LoginItemForm::launch_agent; }

// The bundle's Info.plist declares the scheme; Launch Services reads it at installation.
bool registers_link_scheme_at_run_time() { return false; }

Result<std::filesystem::path> running_program() {
  std::uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::string path(size, '\0');
  if (_NSGetExecutablePath(path.data(), &size) != 0) return failure<std::filesystem::path>("no program path");
  path.resize(std::strlen(path.c_str()));
  std::error_code error;
  const auto program = std::filesystem::canonical(path, error);
  if (error) return failure<std::filesystem::path>("cannot find the agent's own program: " + error.message());
  return success(program);
}

void pass_only_standard_descriptors(posix_spawn_file_actions_t& actions, short& flags) {
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
  for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addinherit_np(&actions, standard);
  }
}

// macOS names the idle time TCP_KEEPALIVE and bounds unacknowledged data with
// TCP_RXT_CONNDROPTIME, in seconds.
void set_tcp_keep_alive(int socket, const TcpKeepAlive& keep_alive) {
  set_tcp_option(socket, TCP_KEEPALIVE, keep_alive.idle_seconds);
  set_tcp_option(socket, TCP_KEEPINTVL, keep_alive.probe_interval_seconds);
  set_tcp_option(socket, TCP_KEEPCNT, keep_alive.probe_count);
  set_tcp_option(socket, TCP_RXT_CONNDROPTIME, keep_alive.unacknowledged_limit_seconds);
}

std::optional<uid_t> peer_user(int socket) {
  uid_t user = 0;
  gid_t group = 0;
  if (::getpeereid(socket, &user, &group) != 0) return std::nullopt;
  return user;
}

}  // namespace vornix::platform
