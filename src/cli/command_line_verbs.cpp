#include "cli/command_line_verbs.hpp"

#include "cli/command_line_session.hpp"
#include "cli/obs_setup_command.hpp"
#include "cli/status_command.hpp"
#include "desktop/user_folders.hpp"
#include "vocabulary/tcp_port.hpp"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace vornix {

const std::string_view agent_usage =
    "Usage: vornix-agent [--headless] [vornix://auth?token=...]\n"
    "       vornix-agent login|logout|status|obs ... (vornix-agent VERB --help)\n"
    "                 with a window and tray icon, or headless when there is no display; a\n"
    "                 vornix:// sign-in link is offered to the running agent (after asking)\n"
    "  --headless     run without window or tray until SIGINT or SIGTERM\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n"
    "  login          sign in without a window\n"
    "  logout         sign out and forget the session\n"
    "  status         show whether an agent runs and the state of its links\n"
    "  obs            set up the connection to OBS\n"
    "  Exit codes: 0 ended by a signal or Quit, 1 failed, 2 usage error, 5 the socket's path is\n"
    "  too long, 6 another agent runs on this data folder (see man vornix-agent).\n";

namespace {

// One verb of the command line: its usage, and what it does with the arguments after its name.
struct Verb {
  std::string_view name;
  std::string_view usage;
  int (*run)(const std::vector<std::string_view>& options);
};

// What every verb may also end with, besides the codes of its own.
constexpr std::string_view shared_exit_codes =
    "  Any verb: 5 the agent's socket path is too long (a shorter VORNIX_PROFILE fits), 6 another\n"
    "  agent holds this data folder but cannot be reached on the socket (nothing is changed).\n";

constexpr std::string_view login_usage =
    "Usage: vornix-agent login --email EMAIL [--backend URL]\n"
    "  Signs in and stores the session for the agent (through the agent, when one runs). The\n"
    "  password is read from the terminal without echo, or from standard input.\n"
    "  --email        the account's e-mail address\n"
    "  --backend      sign in at this backend (ws:// or wss:// URL) and store it as well\n"
    "  Exit codes: 0 signed in, 1 failed, 2 usage error.\n";

constexpr std::string_view logout_usage =
    "Usage: vornix-agent logout\n"
    "  Revokes the stored session on the backend and forgets it (through the agent, when one\n"
    "  runs).\n"
    "  Exit codes: 0 signed out, 1 failed or signed out here only (the backend could not be\n"
    "  told), 2 usage error.\n";

constexpr std::string_view status_usage =
    "Usage: vornix-agent status [--json]\n"
    "  Shows whether an agent runs for this user, the state of its links to the backend (the\n"
    "  relay) and to OBS and why one is not connected, the backend URL and the version.\n"
    "  --json         one JSON object instead of lines\n"
    "  Exit codes: 0 an agent runs and both links are connected, 1 the agent did not answer,\n"
    "  2 usage error, 3 an agent runs but a link is not connected, 4 no agent runs.\n";

constexpr std::string_view obs_usage =
    "Usage: vornix-agent obs --host HOST --port PORT\n"
    "       vornix-agent obs --detect\n"
    "  Stores the address of OBS's WebSocket server and its password (read from the terminal\n"
    "  without echo, or from standard input; an empty line for none), and makes a running\n"
    "  agent connect to it.\n"
    "  --host         OBS's host name or address\n"
    "  --port         OBS's WebSocket port (1-65535)\n"
    "  --detect       take the port and the password from OBS Studio's own settings on this\n"
    "                 computer instead, for OBS at 127.0.0.1, and say whether its server is on\n"
    "  Exit codes: 0 stored, 1 failed, 2 usage error.\n";

int run_login(const std::vector<std::string_view>& options) {
  CommandLineLogin login;
  bool has_email = false;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string_view option = options[i];
    if ((option != "--email" && option != "--backend") || i + 1 == options.size()) {
      return usage_error("login: unexpected '" + std::string{option} + "'", login_usage);
    }
    const std::string value{options[++i]};
    if (option == "--email") {
      login.email = value;
      has_email = true;
    } else if (value.starts_with("ws://") || value.starts_with("wss://")) {
      login.backend_url = value;
    } else {
      return usage_error("login: --backend takes a ws:// or wss:// URL", login_usage);
    }
  }
  if (!has_email) return usage_error("login: --email is required", login_usage);
  const auto data_dir = data_dir_or_complain();
  return data_dir ? log_in_from_command_line(*data_dir, login) : 1;
}

int run_logout(const std::vector<std::string_view>& options) {
  if (!options.empty()) return usage_error("logout takes no options", logout_usage);
  const auto data_dir = data_dir_or_complain();
  return data_dir ? log_out_from_command_line(*data_dir) : 1;
}

int run_status(const std::vector<std::string_view>& options) {
  auto format = StatusFormat::text;
  for (const std::string_view option : options) {
    if (option != "--json") return usage_error("status: unexpected '" + std::string{option} + "'", status_usage);
    format = StatusFormat::json;
  }
  const auto data_dir = data_dir_or_complain();
  return data_dir ? show_status_from_command_line(*data_dir, format) : 1;
}

int run_obs(const std::vector<std::string_view>& options) {
  if (options.size() == 1 && options.front() == "--detect") {
    const auto data_dir = data_dir_or_complain();
    return data_dir ? detect_obs_from_command_line(*data_dir) : 1;
  }
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string_view option = options[i];
    if ((option != "--host" && option != "--port") || i + 1 == options.size()) {
      return usage_error("obs: unexpected '" + std::string{option} + "'", obs_usage);
    }
    const std::string_view value = options[++i];
    if (option == "--host") {
      if (value.empty()) return usage_error("obs: --host takes a host name or address", obs_usage);
      host = std::string{value};
    } else if (!(port = listening_port_of(value))) {
      return usage_error("obs: --port takes a port number from 1 to 65535", obs_usage);
    }
  }
  if (!host || !port) return usage_error("obs: --host and --port are required", obs_usage);
  const auto data_dir = data_dir_or_complain();
  return data_dir ? set_up_obs_from_command_line(*data_dir, ObsTarget{*host, *port}) : 1;
}

constexpr Verb verbs[] = {
    {"login", login_usage, &run_login},
    {"logout", logout_usage, &run_logout},
    {"status", status_usage, &run_status},
    {"obs", obs_usage, &run_obs},
};

}  // namespace

int usage_error(std::string_view problem, std::string_view usage) {
  std::cerr << "vornix-agent: " << problem << '\n' << usage;
  return 2;
}

std::optional<std::filesystem::path> data_dir_or_complain() {
  auto data_dir = app_data_dir();
  if (!data_dir) std::cerr << "failed to get app data dir\n";
  return data_dir;
}

// The verb named first on the command line, with its own --help.
std::optional<int> run_verb(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  for (const Verb& verb : verbs) {
    if (verb.name != argv[1]) continue;
    const std::vector<std::string_view> options(argv + 2, argv + argc);
    if (std::find(options.begin(), options.end(), "--help") != options.end()) {
      std::cout << verb.usage << shared_exit_codes;
      return 0;
    }
    return verb.run(options);
  }
  return std::nullopt;
}

}  // namespace vornix
