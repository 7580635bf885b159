#include "app/agent_runner.hpp"
#include "common/build_config.hpp"
#include "common/queued_stream_diagnostics.hpp"
#include "desktop/graphical_session.hpp"
#include "desktop/user_folders.hpp"
#include "cli/command_line_session.hpp"
#include "lib/relay_api_key.hpp"
#include "lib/sign_in_link_arguments.hpp"
#include "store/platform_credential_store.hpp"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::string_view usage =
    "Usage: vornix-agent [--headless] [vornix://auth?token=...]\n"
    "       vornix-agent login --email EMAIL [--backend URL]\n"
    "       vornix-agent logout\n"
    "                 with a window and tray icon, or headless when there is no display; a\n"
    "                 vornix:// sign-in link is offered to the running agent (after asking)\n"
    "  --headless     run without window or tray until SIGINT or SIGTERM\n"
    "  --help         print this help and exit\n"
    "  --version      print the version and exit\n"
    "  login          sign in without a window and store the session for the agent (through\n"
    "                 the agent, when one runs); the password is read from the terminal\n"
    "                 without echo, or from standard input\n"
    "    --email      the account's e-mail address\n"
    "    --backend    sign in at this backend (ws:// or wss:// URL) and store it as well\n"
    "  logout         revoke the stored session on the backend and clear it (through the\n"
    "                 agent, when one runs)\n";

int usage_error(std::string_view problem) {
  std::cerr << "vornix-agent: " << problem << '\n' << usage;
  return 2;
}

std::optional<std::filesystem::path> data_dir_or_complain() {
  auto data_dir = vornix::app_data_dir();
  if (!data_dir) std::cerr << "failed to get app data dir\n";
  return data_dir;
}

int run_login(int argc, char** argv) {
  vornix::CommandLineLogin login;
  bool has_email = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view option{argv[i]};
    if ((option != "--email" && option != "--backend") || i + 1 == argc) {
      return usage_error("login: unexpected '" + std::string{option} + "'");
    }
    const std::string value{argv[++i]};
    if (option == "--email") {
      login.email = value;
      has_email = true;
    } else if (value.starts_with("ws://") || value.starts_with("wss://")) {
      login.backend_url = value;
    } else {
      return usage_error("login: --backend takes a ws:// or wss:// URL");
    }
  }
  if (!has_email) return usage_error("login: --email is required");
  const auto data_dir = data_dir_or_complain();
  return data_dir ? vornix::log_in_from_command_line(*data_dir, login) : 1;
}

int run_logout(int argc) {
  if (argc > 2) return usage_error("logout takes no options");
  const auto data_dir = data_dir_or_complain();
  return data_dir ? vornix::log_out_from_command_line(*data_dir) : 1;
}

// A test's shorter wait before a hidden window's process ends; the default otherwise.
std::chrono::milliseconds window_linger() {
  const char* value = std::getenv("VORNIX_WINDOW_LINGER_SECONDS");
  const std::string_view text = value != nullptr ? value : "";
  unsigned seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::chrono::minutes{1};
  return std::chrono::seconds{seconds};
}

int run(bool headless, std::vector<std::string> links) {
  if (!headless && !vornix::graphical_session_available()) {
    std::cerr << "vornix-agent: no display available, running headless\n";
    headless = true;
  } else if (!headless && !vornix::build_config::has_desktop_programs) {
    std::cerr << "vornix-agent: built without the tray and window, running headless\n";
    headless = true;
  }
  if (headless && !links.empty()) {
    // Only the window can ask the user whether to sign in with a link.
    std::cerr << "vornix-agent: sign-in links need the window; ignored\n";
  }
  const auto data_dir = data_dir_or_complain();
  if (!data_dir) return 1;
  vornix::QueuedStreamDiagnostics diagnostics{STDOUT_FILENO, STDERR_FILENO};
  vornix::AgentOptions options{
      .data_dir = *data_dir,
      .relay_api_key = vornix::configured_relay_api_key(),
      .credentials = vornix::make_platform_credential_store(),
      .diagnostics = &diagnostics,
  };
  return vornix::run_agent(std::move(options), vornix::RunOptions{.desktop = !headless,
                                                                  .arguments = std::move(links),
                                                                  .window_linger = window_linger()});
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else sees the arguments: a sign-in link's tokens must not stay readable there.
  std::vector<std::string> links = vornix::take_sign_in_links(argc, argv);
  // A closed terminal or pipe must cost a diagnostic line, not the process.
  std::signal(SIGPIPE, SIG_IGN);

  if (argc > 1 && std::string_view{argv[1]} == "login") return run_login(argc, argv);
  if (argc > 1 && std::string_view{argv[1]} == "logout") return run_logout(argc);

  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option{argv[i]};
    if (option == "--help") {
      std::cout << usage;
      return 0;
    }
    if (option == "--version") {
      std::cout << vornix::build_config::product_name << ' ' << vornix::build_config::version << '\n';
      return 0;
    }
    if (option == "--headless") {
      headless = true;
      continue;
    }
    return usage_error("unknown option '" + std::string{option} + "'");
  }
  return run(headless, std::move(links));
}
