// vornix-bench: the headless agent between a relay endpoint and an OBS-like responder, measured
// side by side with socat as a byte pump (the floor) and with no forwarder at all, in one run on
// one machine, so that the ratios hold while the absolute figures move with the machine's load.
// Runs inside tests/integration/with-private-keyring; scripts/bench builds and starts it.

#include "bench_agent.hpp"
#include "bench_figures.hpp"
#include "bench_messages.hpp"
#include "message_socket.hpp"
#include "obs_responder.hpp"
#include "relay_endpoint.hpp"
#include "request_session.hpp"
#include "process_tree.hpp"
#include "socat_pump.hpp"
#include "support/process_usage.hpp"
#include "waiting.hpp"
#include "window_measurement.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using vornix::bench::BenchFigures;
using vornix::bench::BenchSettings;
using vornix::bench::MessageSocket;
using vornix::bench::PathFigures;
using vornix::bench::RequestProtocol;
using vornix::bench::RequestSession;
using vornix::bench::eventually;
using vornix::bench::memory_of_tree;
using vornix::bench::sleep_for;
using Clock = std::chrono::steady_clock;

constexpr const char* usage =
    "Usage: vornix-bench [--requests N] [--idle-seconds S] [--window-linger S | --no-window] [--quick]\n"
    "                    [--json PATH] [--agent PATH]\n"
    "  --requests N      requests measured with 64 in flight on each path (default 100000;\n"
    "                    fewer than 100000 do not let socat warm up)\n"
    "  --idle-seconds S  how long the agent idles with both links up (default 60)\n"
    "  --window-linger S after the headless runs, the agent with its window when there is a display:\n"
    "                    hidden windows end after S seconds (default 60; 10 with --quick)\n"
    "  --no-window       leave the window out\n"
    "  --quick           a smoke run: few requests and a short idle (the two options above\n"
    "                    still apply)\n"
    "  --json PATH       where the figures go as JSON (default " VORNIX_BENCH_DEFAULT_JSON ")\n"
    "  --agent PATH      the agent program (default " VORNIX_AGENT_PATH ")\n"
    "Run it inside tests/integration/with-private-keyring, as scripts/bench does.\n";

// The number of requests kept outstanding at once in every throughput run, on each of the three
// paths.
constexpr std::size_t in_flight = 64;
// How long run_bench waits for the newly started agent to bring both links up before giving up.
constexpr auto links_up_limit = 30s;

struct Options {
  BenchSettings settings;
  std::filesystem::path json_path = VORNIX_BENCH_DEFAULT_JSON;
  std::string agent_program = VORNIX_AGENT_PATH;
  std::optional<std::chrono::seconds> window_linger;  // nothing: no window run
};

// The window needs a display, and the tray host scripts/bench starts on it.
bool desktop_session_available() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// Accepts digits only: empty text, a sign, spaces or a suffix ("12x") give nothing. std::stoul can
// then fail only by overflow, which is caught.
std::optional<unsigned long> count_of(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  try {
    return std::stoul(std::string{text});
  } catch (const std::out_of_range&) {
    return std::nullopt;
  }
}

// The options, or the exit code when they say to stop (--help, or a mistake).
std::variant<Options, int> options_of(int argc, char** argv) {
  Options options;
  std::optional<unsigned long> requests;
  std::optional<unsigned long> idle_seconds;
  std::optional<unsigned long> linger_seconds;
  bool window = true;
  // An option that takes a value consumes argv[i + 1] through ++i only once that value has been
  // accepted.
  for (int i = 1; i < argc; ++i) {
    const std::string_view option{argv[i]};
    const bool has_value = i + 1 < argc;
    if (option == "--help") {
      std::cout << usage;
      return 0;
    } else if (option == "--quick") {
      options.settings.quick = true;
    } else if (option == "--requests" && has_value && (requests = count_of(argv[i + 1])) && *requests > 0) {
      ++i;
    } else if (option == "--idle-seconds" && has_value && (idle_seconds = count_of(argv[i + 1]))) {
      ++i;
    } else if (option == "--window-linger" && has_value && (linger_seconds = count_of(argv[i + 1]))) {
      ++i;
    } else if (option == "--no-window") {
      window = false;
    } else if (option == "--json" && has_value) {
      options.json_path = argv[++i];
    } else if (option == "--agent" && has_value) {
      options.agent_program = argv[++i];
    } else {
      // Bad usage exits with 2, while --help returns 0; neither runs the bench.
      std::cerr << "vornix-bench: unknown option or missing value: " << option << "\n" << usage;
      return 2;
    }
  }
  auto& settings = options.settings;
  settings.in_flight = in_flight;
  // Defaults are set after the loop, so --quick changes them wherever it stands on the command
  // line.
  settings.round_trip_warm_up = settings.quick ? 50 : 500;
  settings.round_trips = settings.quick ? 200 : 5'000;
  settings.requests = requests.value_or(settings.quick ? 2'000 : 100'000);
  // The throughput warm-up is a fifth of the measured requests, but at least 20'000. So 100'000
  // requests warm up with 20'000, and 500'000 warm up with 100'000.
  settings.throughput_warm_up = settings.quick ? 500 : std::max<std::size_t>(20'000, settings.requests / 5);
  settings.idle = std::chrono::seconds{idle_seconds.value_or(settings.quick ? 3 : 60)};
  // window_linger stays empty after --no-window. A given --window-linger replaces the default of
  // 60 s, or 10 s with --quick.
  if (window) options.window_linger = std::chrono::seconds{linger_seconds.value_or(settings.quick ? 10 : 60)};
  return options;
}

// An OBS-protocol client, identified, on the responder's port or on a pump in front of it.
asio::awaitable<std::shared_ptr<MessageSocket>> identified_obs_client(std::uint16_t port) {
  std::shared_ptr<MessageSocket> client =
      co_await vornix::bench::connect_message_socket(co_await asio::this_coro::executor, port, "/");
  if (!client) throw std::runtime_error{"cannot connect to port " + std::to_string(port)};
  const std::runtime_error failed{"the OBS handshake through port " + std::to_string(port) + " failed"};
  // Only checks that a Hello arrived; its content is not read.
  const auto hello = co_await client->receive();
  if (!hello) throw failed;
  if (!co_await client->send(vornix::bench::obs_identify())) throw failed;
  const auto identified = co_await client->receive();
  // A closed socket, or any message other than Identified, fails the handshake.
  if (!identified || !vornix::bench::is_obs_identified(*identified)) throw failed;
  co_return client;
}

// Both protocols send the same GetVersion request; only the framing and how the answer's id is
// read differ.
constexpr RequestProtocol obs_protocol{vornix::bench::obs_request, vornix::bench::obs_answered_id};
constexpr RequestProtocol relay_protocol{vornix::bench::relay_request, vornix::bench::relay_answered_id};

// One request in flight, then many; `forwarder`'s CPU time is read across the measured
// throughput run.
asio::awaitable<PathFigures> measure_path(std::shared_ptr<MessageSocket> socket, RequestProtocol protocol,
                                          const BenchSettings& settings, std::optional<pid_t> forwarder) {
  // One session serves the warm-ups and the measured runs, so all of them use the same connection.
  RequestSession session{co_await asio::this_coro::executor, std::move(socket), protocol};
  PathFigures figures;
  // The warm-up's results are discarded.
  co_await session.run({.requests = settings.round_trip_warm_up, .in_flight = 1});
  const auto one = co_await session.run({.requests = settings.round_trips, .in_flight = 1});
  figures.one_at_a_time = {settings.round_trips, one.lost, vornix::bench::percentiles_of(one.round_trips)};

  co_await session.run({.requests = settings.throughput_warm_up, .in_flight = settings.in_flight});
  // CPU is read just around the measured throughput run, not around the warm-ups.
  const auto cpu_before = forwarder ? vornix::testing::cpu_time_of(*forwarder) : 0ns;
  auto many = co_await session.run({.requests = settings.requests, .in_flight = settings.in_flight});
  const auto cpu_after = forwarder ? vornix::testing::cpu_time_of(*forwarder) : 0ns;
  figures.throughput = {settings.requests, many.lost, many.elapsed,
                        vornix::bench::percentiles_of(std::move(many.round_trips)), std::nullopt};
  if (forwarder) {
    // For example, 2 s of forwarder CPU over 100'000 requests gives 20 µs per request.
    figures.throughput.cpu_per_request = (cpu_after - cpu_before) / static_cast<long>(settings.requests);
  }
  co_return figures;
}

std::size_t threads_of(pid_t pid) {
  // Errors are collected instead of thrown, so an unreadable directory gives 0 threads.
  std::error_code ignored;
  std::size_t threads = 0;
  // Each entry under /proc/<pid>/task on Linux is one thread of that process.
  for (auto entry = std::filesystem::directory_iterator{"/proc/" + std::to_string(pid) + "/task", ignored};
       entry != std::filesystem::directory_iterator{}; entry.increment(ignored)) {
    ++threads;
  }
  return threads;
}

asio::awaitable<BenchFigures> run_bench(const Options& options) {
  const auto executor = co_await asio::this_coro::executor;
  BenchFigures figures;
  figures.settings = options.settings;
  const auto& settings = options.settings;
  auto& agent_figures = figures.agent_process;

  vornix::bench::ObsResponder responder;
  vornix::bench::RelayEndpoint relay{executor};
  vornix::bench::BenchAgent agent{options.agent_program, responder.port(), relay.port()};
  // Set before the agent starts, so the relay already knows the token when the agent's first
  // upgrade arrives.
  relay.expect_access_token(agent.access_token());

  // The agent first, while nothing else runs: its start is one of the figures.
  std::cout << "starting the headless agent" << std::endl;
  const auto started = agent.start();
  // Polls until the relay holds a connection and the responder has at least one identified
  // connection, or until the limit runs out.
  const bool links_up = co_await eventually(
      [&] { return relay.connection() != nullptr && responder.identified_connections() > 0; }, links_up_limit);
  if (!links_up) {
    throw std::runtime_error{"the agent did not connect both links within 30 s (relay upgrades refused: " +
                             std::to_string(relay.refused()) + "); its standard error:\n" +
                             agent.standard_error()};
  }
  // Both times are measured from the moment just before the spawn. They are read only after both
  // links were seen up.
  agent_figures.start_to_relay_connected = *relay.accepted_at() - started;
  agent_figures.start_to_obs_identified = *responder.last_identified_at() - started;
  const pid_t agent_pid = agent.pid();
  const auto links_up_memory = memory_of_tree(agent_pid);
  agent_figures.processes = links_up_memory.processes;
  agent_figures.links_up_rss_kib = links_up_memory.rss_kib;
  agent_figures.links_up_pss_kib = links_up_memory.pss_kib;
  // Counts threads of the agent's own process only, while the memory figures cover its whole
  // process tree.
  agent_figures.threads = threads_of(agent_pid);

  // The bench's own OBS clients are dropped once measured, so that in the end the responder's
  // identified connections are the agent's alone.
  std::cout << "path direct: bench → responder" << std::endl;
  const auto direct = co_await identified_obs_client(responder.port());
  figures.direct = co_await measure_path(direct, obs_protocol, settings, std::nullopt);
  direct->drop();

  std::cout << "path socat: bench → socat → responder" << std::endl;
  vornix::bench::SocatPump socat{responder.port()};
  const auto through_socat = co_await identified_obs_client(socat.port());
  std::optional<pid_t> socat_connection;
  // socat's process for this connection may show up a moment after the connect. If none is found
  // within 5 s, socat_connection stays empty and the socat path gets no CPU figure.
  co_await eventually([&] { return (socat_connection = socat.connection_process()).has_value(); }, 5s);
  figures.socat = co_await measure_path(through_socat, obs_protocol, settings, socat_connection);
  through_socat->drop();

  std::cout << "path agent: bench relay → agent → responder" << std::endl;
  // The relay's accepted connection carries relay-protocol requests into the agent, and the CPU
  // figure is read from the agent's own pid.
  figures.agent = co_await measure_path(relay.connection(), relay_protocol, settings, agent_pid);
  // Read after the throughput run, so the high-water mark includes that load.
  agent_figures.peak_rss_kib = vornix::testing::usage_of(agent_pid).peak_rss_kib;

  std::cout << "the agent idles for " << settings.idle.count() << " s" << std::endl;
  const auto idle_cpu_before = vornix::testing::cpu_time_of(agent_pid);
  const auto idle_start = Clock::now();
  co_await sleep_for(settings.idle);
  // CPU time and wall time are both measured around the same sleep; together they give the
  // percent-of-a-core figure.
  agent_figures.idle_cpu = vornix::testing::cpu_time_of(agent_pid) - idle_cpu_before;
  agent_figures.idle_time = Clock::now() - idle_start;
  const auto idle_memory = memory_of_tree(agent_pid);
  agent_figures.idle_rss_kib = idle_memory.rss_kib;
  agent_figures.idle_pss_kib = idle_memory.pss_kib;
  // Counts connections accepted over the whole run, so more than one shows the relay link
  // reconnected.
  agent_figures.relay_connections = relay.accepted();
  agent_figures.obs_connections_at_end = responder.identified_connections();

  // Checked before stop, so an agent that ended earlier is reported with its standard error
  // instead of being stopped as if it were running.
  if (!agent.running()) throw std::runtime_error{"the agent ended during the bench:\n" + agent.standard_error()};
  agent.stop();
  // Counted after stop has signalled the agent and waited for it, so lines written up to its exit
  // are included.
  agent_figures.dropped_by_relay_link = agent.lines_containing("[Relay] OBS is not keeping up, request dropped");
  agent_figures.dropped_by_obs_link = agent.lines_containing("[OBS] OBS is not reading, request dropped");

  std::cout << "the links' readers over messages of many small objects" << std::endl;
  // Runs after the headless agent has been stopped.
  figures.message_shapes = vornix::bench::measure_message_shapes();

  if (options.window_linger && desktop_session_available()) {
    std::cout << "the agent with its window (hidden windows end after " << options.window_linger->count() << " s)"
              << std::endl;
    // A second BenchAgent under the same profile writes the settings and secrets again with a
    // fresh access token, which the relay must be told before the window run.
    vornix::bench::BenchAgent window_agent{options.agent_program, responder.port(), relay.port()};
    relay.expect_access_token(window_agent.access_token());
    figures.window = co_await vornix::bench::measure_window(window_agent, *options.window_linger);
  }
  co_return figures;
}

void write_json(const std::filesystem::path& path, const BenchFigures& figures) {
  // Creates any missing parent directories; a bare file name is written into the current
  // directory.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream file{path};
  file << vornix::bench::json_of(figures).dump(2) << "\n";
  // The stream is checked after writing, so a failed open or a failed write both throw.
  if (!file) throw std::runtime_error{"cannot write " + path.string()};
}

}  // namespace

int main(int argc, char** argv) {
  const auto parsed = options_of(argc, argv);
  // --help and usage errors return here, before any socket or process exists.
  if (const int* exit_code = std::get_if<int>(&parsed)) return *exit_code;
  const auto& options = std::get<Options>(parsed);
  // With SIGPIPE ignored, writing to a socket whose peer has closed returns an error to the writer
  // instead of ending the bench.
  std::signal(SIGPIPE, SIG_IGN);

  asio::io_context io;
  std::optional<BenchFigures> figures;
  std::exception_ptr failure;
  // The handler receives either the exception or the figures, never both, and keeps whichever
  // came.
  asio::co_spawn(io, run_bench(options), [&](std::exception_ptr error, BenchFigures measured) {
    if (error) {
      failure = error;
    } else {
      figures = std::move(measured);
    }
    // What the run left behind (readers of connections still open) ends with the loop.
    io.stop();
  });
  try {
    io.run();
    if (failure) std::rethrow_exception(failure);
    // figures is filled whenever no failure was stored.
    std::cout << "\n" << vornix::bench::table_of(*figures);
    write_json(options.json_path, *figures);
    std::cout << "\nfigures written to " << options.json_path.string() << "\n";
  } catch (const std::exception& error) {
    std::cerr << "vornix-bench: " << error.what() << "\n";
    // Any exception from the run, the table or the JSON writing ends the program with exit code 1.
    return 1;
  }
  return 0;
}
