/*
 * Starts the development backend. It reads the options, whose api key may come from the
 * environment, and loads the state file when one is named. It then builds accounts, sessions,
 * relay hub, API and network server on one io_context that this thread runs. Restored sessions
 * enter the registry before state writing is hooked up, so the first write already holds them. On
 * SIGINT or SIGTERM it stops accepting, closes every agent with 1001 and stops the loop 200 ms
 * later.
 */
#include "asio_delayed_calls.hpp"
#include "backend_api.hpp"
#include "backend_options.hpp"
#include "event_log.hpp"
#include "network_server.hpp"
#include "relay_hub.hpp"
#include "restored_accounts.hpp"
#include "seeded_accounts.hpp"
#include "session_registry.hpp"
#include "startup_banner.hpp"
#include "state_file.hpp"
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
using vornix::Result;
using vornix::success;

// Time for the agents to receive their Close before the process goes.
constexpr std::chrono::milliseconds close_time{200};

// A fault in a handler costs that handler's work, never the server.
void run_until_stopped(boost::asio::io_context& io, EventLog& log) {
  // io.run() rethrows a handler's exception. The loop logs it and runs again, and returns only
  // when run ends normally, after io.stop() or when no work is left.
  while (true) {
    try {
      io.run();
      return;
    } catch (const std::exception& fault) {
      log.line("fault: " + std::string{fault.what()});
    }
  }
}

// The accounts and sessions of the state file, or nothing when there is none.
Result<std::optional<BackendState>> load_state(const BackendOptions& options) {
  if (!options.state_file) return success(std::optional<BackendState>{});
  return StateFile{*options.state_file}.load();
}

AccountDirectory starting_accounts(const std::optional<BackendState>& stored,
                                   const BackendOptions& options) {
  // Without a state file the accounts are seeded; with one they are rebuilt from it. Both paths
  // use the demo password option.
  if (!stored) return seeded_accounts(options.demo_password);
  return restored_accounts(stored->accounts, options.demo_password);
}

// Writes the state now and after every change of the sessions; answers whether the first write
// worked. A later failure costs only the file's freshness, so it is logged, not fatal.
bool keep_state_in(const StateFile& file, const AccountDirectory& accounts,
                   SessionRegistry& sessions, EventLog& log) {
  // The file is copied into the lambda because the caller passes a temporary. Accounts and
  // sessions are taken by reference and live in serve for as long as the loop runs.
  const auto save = [file, &accounts, &sessions] {
    return file.save(current_state(accounts, sessions));
  };
  if (!save()) return false;
  sessions.on_change([save, &log, path = file.path().string()] {
    if (!save()) log.line("state: cannot write " + path);
  });
  return true;
}

int serve(const BackendOptions& options) {
  const auto stored = load_state(options);
  if (!stored) {
    std::cerr << "vornix-dev-backend: " << stored.error() << '\n';
    return 2;
  }
  // Concurrency hint 1: only this thread runs the loop.
  boost::asio::io_context io{1};
  EventLog log{std::cout};
  AsioDelayedCalls delayed_calls{io};
  const AccountDirectory accounts = starting_accounts(*stored, options);
  SessionRegistry sessions{delayed_calls, options.access_token_lifetime};
  if (*stored) {
    for (const auto& session : (*stored)->sessions) sessions.restore(session);
  }
  if (options.state_file &&
      !keep_state_in(StateFile{*options.state_file}, accounts, sessions, log)) {
    std::cerr << "vornix-dev-backend: state file " << options.state_file->string()
              << ": cannot be written\n";
    return 2;
  }
  Whitelists whitelists;
  StreamingTargets targets;
  RelayHub hub{relay_settings(options), accounts, sessions, delayed_calls, log};
  BackendApi api{accounts, sessions, whitelists, targets, hub, options.control_timeout, log, options.logout_refusal};
  NetworkServer server{io, api, hub, log};

  const auto port = server.listen(options.host, options.port);
  if (!port) {
    std::cerr << "vornix-dev-backend: " << port.error() << '\n';
    return 1;
  }
  print_startup_banner(std::cout, options, accounts, *port);

  boost::asio::signal_set signals{io, SIGINT, SIGTERM};
  signals.async_wait([&](const boost::system::error_code& error, int) {
    // A cancelled wait reports an error and stops nothing.
    if (error) return;
    log.line("stopping");
    server.stop();
    hub.close_all({close_code::going_away, "backend stopping"});
    // Stopping io at once would cut off the Close frames just queued; close_time lets them be
    // written first.
    delayed_calls.call_after(close_time, [&io] { io.stop(); });
  });
  run_until_stopped(io, log);
  return 0;
}

}  // namespace

// Exit codes: 2 for bad options or an unusable state file, 1 for a failed listen or an escaped
// exception, 0 after a signal stop.
int main(int argc, char** argv) {
  // A closed terminal or pipe must not end the server.
  std::signal(SIGPIPE, SIG_IGN);

  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // An unset variable is passed on as an empty string.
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
