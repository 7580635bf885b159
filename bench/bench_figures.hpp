#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "message_shapes.hpp"

namespace vornix::bench {

// What one run of the bench measured, and its two written forms: the table it prints and the JSON
// it saves. Times are kept as durations and shown in µs or ms; memory in KiB, shown in MiB.

struct BenchSettings {
  std::size_t round_trip_warm_up = 0;
  std::size_t round_trips = 0;
  std::size_t throughput_warm_up = 0;
  std::size_t requests = 0;
  std::size_t in_flight = 0;
  std::chrono::seconds idle{};
  bool quick = false;
};

struct Percentiles {
  std::chrono::nanoseconds p50{};
  std::chrono::nanoseconds p99{};
  std::chrono::nanoseconds max{};
};

// Nearest-rank percentiles; all zero for no samples.
Percentiles percentiles_of(std::vector<std::chrono::nanoseconds> samples);

struct RoundTripFigures {  // one request in flight
  std::size_t requests = 0;
  std::size_t lost = 0;
  Percentiles round_trip;
};

struct ThroughputFigures {  // BenchSettings::in_flight requests in flight
  std::size_t requests = 0;
  std::size_t lost = 0;
  std::chrono::nanoseconds elapsed{};
  Percentiles round_trip;
  // CPU time of the process that forwards (socat's, the agent's) over the run, per request;
  // nothing where no process forwards.
  std::optional<std::chrono::nanoseconds> cpu_per_request;

  double requests_per_second() const;
};

struct PathFigures {
  RoundTripFigures one_at_a_time;
  ThroughputFigures throughput;
};

struct AgentFigures {
  std::chrono::nanoseconds start_to_relay_connected{};
  std::chrono::nanoseconds start_to_obs_identified{};
  // Of all the agent's processes together, once both links were up and before any request.
  std::size_t links_up_rss_kib = 0;
  std::size_t links_up_pss_kib = 0;
  std::size_t peak_rss_kib = 0;  // VmHWM of the agent's process after the throughput run
  std::chrono::nanoseconds idle_time{};
  std::chrono::nanoseconds idle_cpu{};  // of the agent's process
  // Of all the agent's processes together, at the end of the idle time.
  std::size_t idle_rss_kib = 0;
  std::size_t idle_pss_kib = 0;
  std::size_t processes = 0;  // the agent and the processes it started
  std::size_t threads = 0;    // of the agent's own process
  // Requests the agent dropped, by its lines: the command queue towards the OBS link was full
  // ("[Relay] OBS is not keeping up"), or the OBS link's write queue was ("[OBS] OBS is not
  // reading").
  std::size_t dropped_by_relay_link = 0;
  std::size_t dropped_by_obs_link = 0;
  std::size_t relay_connections = 0;  // more than one: the relay link reconnected during the run
  std::size_t obs_connections_at_end = 0;
};

// The agent in a desktop session: the core, the tray and the window program (with its web
// engine's processes), all added up.
struct MemoryFigures {
  std::size_t processes = 0;
  std::size_t rss_kib = 0;
  std::size_t pss_kib = 0;
};

struct WindowFigures {
  std::chrono::seconds linger{};  // how long a hidden window's program stayed in this run
  // Launch → the pages' first contentful paint: in a new web profile, and again with it there
  // (the median of a few launches).
  std::chrono::nanoseconds first_launch_to_pages_shown{};
  std::chrono::nanoseconds warm_launch_to_pages_shown{};
  MemoryFigures shown;
  MemoryFigures hidden;  // once the hidden window's program has ended
  // Shown again from the tray: after its program had ended (a new one starts and loads the pages),
  // and within the linger (the hidden window is shown again).
  std::chrono::nanoseconds reopen_after_linger{};
  std::chrono::nanoseconds reopen_within_linger{};
};

struct BenchFigures {
  BenchSettings settings;
  PathFigures direct;
  PathFigures socat;
  PathFigures agent;
  AgentFigures agent_process;
  std::vector<MessageShapeFigures> message_shapes;
  std::optional<WindowFigures> window;  // nothing without a display
};

std::string table_of(const BenchFigures& figures);
nlohmann::ordered_json json_of(const BenchFigures& figures);

}  // namespace vornix::bench
