#include "asio_delayed_calls.hpp"
#include "backend_api.hpp"
#include "backend_options.hpp"
#include "event_log.hpp"
#include "network_server.hpp"
#include "random_secret.hpp"
#include "relay_hub.hpp"
#include "seeded_accounts.hpp"
#include "session_registry.hpp"
#include "startup_banner.hpp"
#include "streaming_targets.hpp"
#include "whitelists.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace vornix::dev_backend;

// Time for the agents to receive their Close before the process goes.
constexpr std::chrono::milliseconds close_time{200};

// A fault in a handler costs that handler's work, never the server.
void run_until_stopped(boost::asio::io_context& io, EventLog& log) {
  while (true) {
    try {
      io.run();
      return;
    } catch (const std::exception& fault) {
      log.line("fault: " + std::string{fault.what()});
    }
  }
}

int serve(const BackendOptions& options) {
  boost::asio::io_context io{1};
  EventLog log{std::cout};
  const AccountDirectory accounts =
      seeded_accounts(options.demo_password ? *options.demo_password : random_password());
  AsioDelayedCalls delayed_calls{io};
  SessionRegistry sessions{delayed_calls, options.access_token_lifetime};
  Whitelists whitelists;
  StreamingTargets targets;
  RelayHub hub{relay_settings(options), accounts, sessions, delayed_calls, log};
  BackendApi api{accounts, sessions, whitelists, targets, hub, options.control_timeout, log};
  NetworkServer server{io, api, hub, log};

  const auto port = server.listen(options.host, options.port);
  if (!port) {
    std::cerr << "vornix-dev-backend: " << port.error() << '\n';
    return 1;
  }
  print_startup_banner(std::cout, options, accounts, *port);

  boost::asio::signal_set signals{io, SIGINT, SIGTERM};
  signals.async_wait([&](const boost::system::error_code& error, int) {
    if (error) return;
    log.line("stopping");
    server.stop();
    hub.close_all({close_code::going_away, "backend stopping"});
    delayed_calls.call_after(close_time, [&io] { io.stop(); });
  });
  run_until_stopped(io, log);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A closed terminal or pipe must not end the server.
  std::signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const char* environment_api_key = std::getenv(api_key_variable);
  const auto options =
      parse_backend_options(arguments, environment_api_key != nullptr ? environment_api_key : "");
  if (!options) {
    std::cerr << "vornix-dev-backend: " << options.error() << '\n' << backend_usage;
    return 2;
  }
  if (options->show_help) {
    std::cout << backend_usage;
    return 0;
  }
  try {
    return serve(*options);
  } catch (const std::exception& fault) {
    std::cerr << "vornix-dev-backend: " << fault.what() << '\n';
    return 1;
  }
}
