#include "platform/platform.hpp"

#include <cstdlib>
#include <system_error>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornix::platform {

namespace {

// An XDG base folder: the variable's folder, else `fallback` inside the home folder.
std::optional<std::filesystem::path> xdg_base_folder(const char* variable, const std::filesystem::path& fallback) {
  if (auto folder = environment_folder(variable)) return folder;
  const auto home = home_folder();
  if (!home) return std::nullopt;
  return *home / fallback;
}

void set_tcp_option(int socket, int option, int value) {
  ::setsockopt(socket, IPPROTO_TCP, option, &value, sizeof value);
}

}  // namespace

std::string_view name() { return "linux"; }

bool has_graphical_session() {
  const auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
  };
  return named("DISPLAY") || named("WAYLAND_DISPLAY");
}

std::optional<std::filesystem::path> base_folder(BaseFolder folder) {
  switch (folder) {
    case BaseFolder::data: return xdg_base_folder("XDG_DATA_HOME", std::filesystem::path{".local"} / "share");
    case BaseFolder::logs:
    case BaseFolder::state: return xdg_base_folder("XDG_STATE_HOME", std::filesystem::path{".local"} / "state");
    case BaseFolder::config: return xdg_base_folder("XDG_CONFIG_HOME", ".config");
    case BaseFolder::login_items: {
      auto config = xdg_base_folder("XDG_CONFIG_HOME", ".config");
      if (!config) return std::nullopt;
      return *config / "autostart";
    }
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> user_runtime_folder() { return environment_folder("XDG_RUNTIME_DIR"); }

LoginItemForm login_item_form() { return LoginItemForm::desktop_entry; }

bool registers_link_scheme_at_run_time() { return true; }

ProxyVariables system_proxy_variables() { return proxy_variables_from_environment(); }

Result<std::filesystem::path> running_program() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return failure<std::filesystem::path>("cannot find the agent's own program: " + error.message());
  return success(program);
}

void pass_only_standard_descriptors(posix_spawn_file_actions_t& actions, short&) {
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
}

void set_tcp_keep_alive(int socket, const TcpKeepAlive& keep_alive) {
  set_tcp_option(socket, TCP_KEEPIDLE, keep_alive.idle_seconds);
  set_tcp_option(socket, TCP_KEEPINTVL, keep_alive.probe_interval_seconds);
  set_tcp_option(socket, TCP_KEEPCNT, keep_alive.probe_count);
  // Linux counts TCP_USER_TIMEOUT in milliseconds.
  set_tcp_option(socket, TCP_USER_TIMEOUT, keep_alive.unacknowledged_limit_seconds * 1000);
}

std::optional<uid_t> peer_user(int socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
  return credentials.uid;
}

}  // namespace vornix::platform
