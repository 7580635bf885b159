/*
 * Starts the agent. It first takes sign-in links out of the arguments, then lets a verb take over
 * the command line when one matches. Otherwise it reads the remaining options and runs the agent.
 * It falls back to headless when there is no display or no desktop build, and sends diagnostics to
 * stdout and stderr through a queue.
 */
#include "core/agent_runner.hpp"
#include "cli/command_line_verbs.hpp"
#include "build_identity/build_config.hpp"
#include "diagnostics/queued_stream_diagnostics.hpp"
#include "platform/platform.hpp"
#include "backend/relay_api_key.hpp"
#include "session/sign_in_link_arguments.hpp"
#include "store/platform_credential_store.hpp"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

// A test's shorter wait before a hidden window's process ends; the default otherwise.
std::chrono::milliseconds window_linger() {
  const char* value = std::getenv("VORNIX_WINDOW_LINGER_SECONDS");
  const std::string_view text = value != nullptr ? value : "";
  unsigned seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // An unset, empty, non-numeric, partly numeric ("5s") or out-of-range value falls back to one
  // minute; "0" gives a zero-second wait.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::chrono::minutes{1};
  return std::chrono::seconds{seconds};
}

int run(bool headless, std::vector<std::string> links) {
  // The display check comes first, so a machine with no display reports that reason even in a
  // build without the desktop programs.
  if (!headless && !vornix::platform::has_graphical_session()) {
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
  const auto data_dir = vornix::data_dir_or_complain();
  // Without a data directory the agent does not start; exit status 1.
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

  // A recognised verb runs on its own, and its exit status ends the process before any option is
  // read.
  if (const auto verb_exit = vornix::run_verb(argc, argv)) return *verb_exit;

  bool headless = false;
  // --help and --version each end the process at once; any other argument than --headless is a
  // usage error.
  for (int i = 1; i < argc; ++i) {
    const std::string_view option{argv[i]};
    if (option == "--help") {
      std::cout << vornix::agent_usage;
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
    return vornix::usage_error("unknown option '" + std::string{option} + "'");
  }
  return run(headless, std::move(links));
}
