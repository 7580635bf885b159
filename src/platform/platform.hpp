#pragma once

#include "vocabulary/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <spawn.h>
#include <sys/types.h>

// What differs between the operating systems the agent runs on, behind one interface that each
// system implements in a folder of its own (linux/, macos/); the build takes the one it targets.
// Nothing here knows the product: callers add the profile's names to the folders.
namespace vornix::platform {

// The system as the pages know it: "linux" or "macos".
std::string_view name();

// Whether a window could be shown: always on macOS; on Linux when a display is named.
bool has_graphical_session();

// The user's base folders that the agent's own folders go in.
enum class BaseFolder {
  data,         // ~/Library/Application Support; $XDG_DATA_HOME, else ~/.local/share
  logs,         // ~/Library/Logs; $XDG_STATE_HOME, else ~/.local/state
  state,        // ~/Library/Application Support; $XDG_STATE_HOME, else ~/.local/state
  login_items,  // ~/Library/LaunchAgents; $XDG_CONFIG_HOME/autostart, else ~/.config/autostart
  config,       // ~/Library/Application Support; $XDG_CONFIG_HOME, else ~/.config: other programs' settings
};

// Nothing when the environment does not say where the user's home is.
std::optional<std::filesystem::path> base_folder(BaseFolder folder);

// The user's own runtime folder, private to the user and emptied at logout: $XDG_RUNTIME_DIR, or
// the per-user temporary folder on macOS. Nothing when the session names none.
std::optional<std::filesystem::path> user_runtime_folder();

// What starts a program at login: a launch agent's property list on macOS, an autostart desktop
// entry elsewhere.
enum class LoginItemForm { launch_agent, desktop_entry };
LoginItemForm login_item_form();

// Whether links of the agent's own scheme reach it only when registered while it runs (Linux's
// desktop entries and xdg-mime); an application bundle declares them itself.
bool registers_link_scheme_at_run_time();

// The running program's own file.
Result<std::filesystem::path> running_program();

// Makes posix_spawn hand a child the standard three descriptors and nothing else.
void pass_only_standard_descriptors(posix_spawn_file_actions_t& actions, short& flags);

// Keep-alive probes after `idle_seconds` of silence, every `probe_interval_seconds`, given up after
// `probe_count`; data unacknowledged for `unacknowledged_limit_seconds` ends the connection. A
// kernel without one of the options keeps its default.
struct TcpKeepAlive {
  int idle_seconds = 30;
  int probe_interval_seconds = 10;
  int probe_count = 3;
  int unacknowledged_limit_seconds = 60;
};
void set_tcp_keep_alive(int socket, const TcpKeepAlive& keep_alive);

// The user on the other end of a local socket; nothing when the system will not say.
std::optional<uid_t> peer_user(int socket);

// A folder the environment names by an absolute path, or nothing when the variable is unset,
// empty or relative (the XDG rules say to ignore a relative one).
std::optional<std::filesystem::path> environment_folder(const char* variable);

// The user's home folder, from HOME.
std::optional<std::filesystem::path> home_folder();

// The proxies the user named, in the form and with the precedence libcurl reads them from the
// environment: each value a proxy URL, `no_proxy` a list of the hosts reached directly. An empty
// variable counts as unset.
struct ProxyVariables {
  std::optional<std::string> http_proxy{};   // http and ws; only the lower-case name, as libcurl
  std::optional<std::string> https_proxy{};  // https and wss
  std::optional<std::string> all_proxy{};    // either, when its own is unset
  std::optional<std::string> no_proxy{};
};

// The proxy variables of this process's environment.
ProxyVariables proxy_variables_from_environment();

// The proxies the system names: the environment's, and on macOS, when the environment names none,
// the system's network settings. Read anew on every call, so that a change reaches the next
// connection.
ProxyVariables system_proxy_variables();

}  // namespace vornix::platform
