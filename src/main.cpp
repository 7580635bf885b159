#include "common/build_config.hpp"
#include "common/stream_diagnostics.hpp"
#include "lib/app_data_dir.hpp"
#include "lib/headless_runner.hpp"
#include "lib/relay_api_key.hpp"
#include "store/platform_credential_store.hpp"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string_view>

#include <unistd.h>

namespace {

constexpr std::string_view usage =
    "Usage: vornix-agent [--headless]\n"
    "  --headless  run without window or tray until SIGINT or SIGTERM\n"
    "  --help      print this help and exit\n"
    "  --version   print the version and exit\n";

int run(bool headless) {
  if (!headless) {
    std::cerr << "vornix-agent: this build has no window shell; start it with --headless\n";
    return 2;
  }
  const auto data_dir = vornix::app_data_dir();
  if (!data_dir) {
    std::cerr << "failed to get app data dir\n";
    return 1;
  }
  vornix::StreamDiagnostics diagnostics{STDOUT_FILENO, STDERR_FILENO};
  return vornix::run_headless({
      .data_dir = *data_dir,
      .relay_api_key = vornix::configured_relay_api_key(),
      .credentials = vornix::make_platform_credential_store(),
      .diagnostics = &diagnostics,
  });
}

}  // namespace

int main(int argc, char** argv) {
  // A closed terminal or pipe must cost a diagnostic line, not the process.
  std::signal(SIGPIPE, SIG_IGN);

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
    std::cerr << "vornix-agent: unknown option '" << option << "'\n" << usage;
    return 2;
  }
  return run(headless);
}
