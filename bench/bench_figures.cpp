/*
 * Turns a BenchFigures into the printed table and the saved JSON, and computes the nearest-rank
 * percentiles and request rates that fill it. Both forms read the same fields through shared
 * helpers. Durations go from nanoseconds to µs or ms, and memory from KiB to MiB. Ratios are taken
 * against the socat path and are left out when socat's figure is missing or not above zero. The
 * table pads each column to a fixed width counted in UTF-8 characters, while the JSON rounds each
 * number to a fixed count of decimals and uses null where a figure is absent.
 */
#include "bench_figures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace vornix::bench {

namespace {

using nlohmann::ordered_json;
using std::chrono::nanoseconds;

// For example, 1'500 ns is 1.5 µs, 2'500'000 ns is 2.5 ms, and 2048 KiB (in mebibytes) is 2.0 MiB.
double microseconds(nanoseconds time) { return static_cast<double>(time.count()) / 1e3; }
double milliseconds(nanoseconds time) { return static_cast<double>(time.count()) / 1e6; }
double mebibytes(std::size_t kib) { return static_cast<double>(kib) / 1024.0; }

std::string formatted(const char* format, double value) {
  // snprintf writes at most 63 characters and a terminating NUL into this buffer, cutting longer
  // text short.
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Three significant figures or so, whatever the size.
std::string number_text(double value) {
  // The precision drops as the value grows: 123.4 gives "123", 12.34 gives "12.3" and 1.234 gives
  // "1.23".
  if (value >= 100) return formatted("%.0f", value);
  if (value >= 10) return formatted("%.1f", value);
  return formatted("%.2f", value);
}

std::optional<double> ratio(double value, double floor) {
  // A zero or negative floor gives no ratio rather than a division by zero or a negative figure.
  if (floor <= 0) return std::nullopt;
  return value / floor;
}

double rounded(double value, int decimals) {
  // For example, 12.3456 with 2 decimals becomes round(1234.56) = 1235, divided by 100, which is
  // 12.35.
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

ordered_json json_number(std::optional<double> value, int decimals) {
  // An absent figure becomes JSON null rather than 0, so a reader can tell "not measured" from
  // zero.
  if (!value) return nullptr;
  return rounded(*value, decimals);
}

// One table row: a figure per path, the direct and agent ones followed by their ratio to socat's.
struct Row {
  std::string label;
  std::optional<double> direct;
  std::optional<double> socat;
  std::optional<double> agent;
  std::string unit;
};

std::string cell(std::optional<double> value, std::optional<double> floor, const std::string& unit,
                 bool with_ratio) {
  if (!value) return "-";
  std::string text = number_text(*value) + " " + unit;
  // The ratio is added only when asked for and socat's figure exists. For example, 15.0 µs against
  // socat's 10.0 µs gives "15.0 µs (1.50×)".
  if (with_ratio && floor) {
    if (const auto times = ratio(*value, *floor)) text += " (" + formatted("%.2f", *times) + "×)";
  }
  return text;
}

// Pads to a width in characters, counting a UTF-8 letter (µ, ×) once.
std::string padded(const std::string& text, std::size_t width) {
  // UTF-8 continuation bytes have their top two bits set to 10, so counting the other bytes counts
  // characters: "12.3 µs" is 8 bytes but 7 characters.
  const auto letters = static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  // Always leaves at least one space, so a value wider than its column stays apart from the next
  // one.
  return text + std::string(letters < width ? width - letters : 1, ' ');
}

std::string row_text(const Row& row) {
  // Columns are label 32, direct 24 and socat 16, with agent unpadded at the end. Socat's own cell
  // takes no ratio, since it would be against itself.
  return padded(row.label, 32) + padded(cell(row.direct, row.socat, row.unit, true), 24) +
         padded(cell(row.socat, row.socat, row.unit, false), 16) + cell(row.agent, row.socat, row.unit, true) +
         "\n";
}

std::optional<double> cpu_microseconds(const ThroughputFigures& throughput) {
  // Paths with no forwarding process carry no CPU figure; the table shows "-" and the JSON shows
  // null.
  if (!throughput.cpu_per_request) return std::nullopt;
  return microseconds(*throughput.cpu_per_request);
}

ordered_json percentiles_json(const Percentiles& percentiles) {
  return {{"p50", rounded(microseconds(percentiles.p50), 1)},
          {"p99", rounded(microseconds(percentiles.p99), 1)},
          {"max", rounded(microseconds(percentiles.max), 1)}};
}

ordered_json path_json(const PathFigures& path) {
  const auto& throughput = path.throughput;
  // ordered_json keeps insertion order, so the saved file lists keys as written here. "seconds" is
  // the elapsed time in ms divided by 1e3, kept to 3 decimals.
  return {{"one_in_flight",
           {{"requests", path.one_at_a_time.requests},
            {"lost", path.one_at_a_time.lost},
            {"round_trip_us", percentiles_json(path.one_at_a_time.round_trip)}}},
          {"throughput",
           {{"requests", throughput.requests},
            {"lost", throughput.lost},
            {"seconds", rounded(milliseconds(throughput.elapsed) / 1e3, 3)},
            {"requests_per_second", rounded(throughput.requests_per_second(), 0)},
            {"round_trip_us", percentiles_json(throughput.round_trip)},
            {"cpu_us_per_request", json_number(cpu_microseconds(throughput), 2)}}}};
}

ordered_json ratios_json(const PathFigures& path, const PathFigures& socat) {
  // Divides the raw nanosecond counts and rounds only the ratio, to three decimals. For example,
  // 15'000 ns against 10'000 ns gives 1.5.
  const auto time_ratio = [](nanoseconds value, nanoseconds floor) {
    return json_number(ratio(static_cast<double>(value.count()), static_cast<double>(floor.count())), 3);
  };
  const auto cpu = cpu_microseconds(path.throughput);
  const auto socat_cpu = cpu_microseconds(socat.throughput);
  return {{"round_trip_p50", time_ratio(path.one_at_a_time.round_trip.p50, socat.one_at_a_time.round_trip.p50)},
          {"round_trip_p99", time_ratio(path.one_at_a_time.round_trip.p99, socat.one_at_a_time.round_trip.p99)},
          {"round_trip_max", time_ratio(path.one_at_a_time.round_trip.max, socat.one_at_a_time.round_trip.max)},
          {"requests_per_second",
           json_number(ratio(path.throughput.requests_per_second(), socat.throughput.requests_per_second()), 3)},
          {"cpu_per_request", cpu && socat_cpu ? json_number(ratio(*cpu, *socat_cpu), 3) : nullptr}};
}

double percent_of_a_core(nanoseconds cpu, nanoseconds wall) {
  // A zero wall time gives 0 rather than a division by zero. For example, 30 ms of CPU over 60 s
  // idle is 100 × 0.03 / 60 = 0.05 % of a core.
  if (wall.count() <= 0) return 0;
  return 100.0 * static_cast<double>(cpu.count()) / static_cast<double>(wall.count());
}

std::string memory_text(const MemoryFigures& memory) {
  return "PSS " + number_text(mebibytes(memory.pss_kib)) + " MiB, RSS " + number_text(mebibytes(memory.rss_kib)) +
         " MiB, " + std::to_string(memory.processes) + " processes";
}

std::string window_table(const std::optional<WindowFigures>& window) {
  // Without window figures the table still ends with a line saying so.
  if (!window) return "\nthe window: not measured (no display; scripts/bench gives the bench a virtual one)\n";
  std::ostringstream table;
  table << "\nthe agent in a desktop session (the core, the tray, the window and its web engine)\n";
  table << padded("  launch → pages on screen", 32)
        << number_text(milliseconds(window->first_launch_to_pages_shown)) << " ms in a new web profile, "
        << number_text(milliseconds(window->warm_launch_to_pages_shown)) << " ms warm (median)\n";
  table << padded("  window shown", 32) << memory_text(window->shown) << "\n";
  // The linger is shown in whole seconds as part of the row label.
  table << padded("  window hidden, after " + std::to_string(window->linger.count()) + " s", 32)
        << memory_text(window->hidden) << "\n";
  table << padded("  reopened after that", 32) << number_text(milliseconds(window->reopen_after_linger))
        << " ms to pages on screen\n";
  table << padded("  reopened within it", 32) << number_text(milliseconds(window->reopen_within_linger))
        << " ms to on screen\n";
  return table.str();
}

ordered_json memory_json(const MemoryFigures& memory) {
  // Keeps the raw KiB counts, unlike the MiB shown in the table.
  return {{"processes", memory.processes}, {"rss_kib", memory.rss_kib}, {"pss_kib", memory.pss_kib}};
}

ordered_json window_json(const std::optional<WindowFigures>& window) {
  // null keeps the "window" key present in every saved file.
  if (!window) return nullptr;
  return {{"linger_seconds", window->linger.count()},
          {"first_launch_to_pages_shown_ms", rounded(milliseconds(window->first_launch_to_pages_shown), 1)},
          {"warm_launch_to_pages_shown_ms", rounded(milliseconds(window->warm_launch_to_pages_shown), 1)},
          {"shown", memory_json(window->shown)},
          {"hidden", memory_json(window->hidden)},
          {"reopen_after_linger_ms", rounded(milliseconds(window->reopen_after_linger), 1)},
          {"reopen_within_linger_ms", rounded(milliseconds(window->reopen_within_linger), 1)}};
}

}  // namespace

Percentiles percentiles_of(std::vector<nanoseconds> samples) {
  // No samples gives all-zero Percentiles.
  if (samples.empty()) return {};
  // Sorts the copy taken by value, so the caller's vector keeps its order.
  std::sort(samples.begin(), samples.end());
  const auto at = [&](double fraction) {
    // Nearest rank is ceil(fraction × n), 1-based, clamped into 1..n and then made an index. With
    // 200 samples, p50 has rank 100 and reads samples[99], and p99 has rank 198 and reads
    // samples[197]. With one sample, both read samples[0].
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
  };
  return {at(0.50), at(0.99), samples.back()};
}

double ThroughputFigures::requests_per_second() const {
  // A zero elapsed time gives 0 rather than infinity.
  if (elapsed.count() <= 0) return 0;
  // Only answered requests count: 100'000 sent with 0 lost over 2'000'000'000 ns gives 50'000 per
  // second.
  return static_cast<double>(requests - lost) / (static_cast<double>(elapsed.count()) / 1e9);
}

namespace {

std::string message_shapes_table(const std::vector<MessageShapeFigures>& shapes) {
  std::ostringstream table;
  table << "\nthe links' readers, one message of many small objects against one long text of the same size\n";
  for (const auto& shape : shapes) {
    // shape.bytes / 1024 gives KiB, which mebibytes turns into MiB for the label.
    table << padded("  " + shape.reader + ", " + number_text(mebibytes(shape.bytes / 1024)) + " MiB", 32)
          << number_text(milliseconds(shape.many_small_objects)) << " ms against "
          << number_text(milliseconds(shape.one_long_text)) << " ms (" << formatted("%.2f", shape.ratio()) << "×)\n";
  }
  return table.str();
}

ordered_json message_shapes_json(const std::vector<MessageShapeFigures>& shapes) {
  ordered_json rows = ordered_json::array();
  for (const auto& shape : shapes) {
    // One object per shape, in the order they were measured.
    rows.push_back({{"reader", shape.reader},
                    {"bytes", shape.bytes},
                    {"many_small_objects_ms", rounded(milliseconds(shape.many_small_objects), 2)},
                    {"one_long_text_ms", rounded(milliseconds(shape.one_long_text), 2)},
                    {"ratio", rounded(shape.ratio(), 3)}});
  }
  return rows;
}

}  // namespace

std::string table_of(const BenchFigures& figures) {
  const auto& settings = figures.settings;
  const auto& agent = figures.agent_process;
  std::ostringstream table;
  // The heading repeats the run's settings, so a printed table can be read without the command
  // line.
  table << "vornix-bench" << (settings.quick ? " --quick (a smoke run: too few requests for figures to trust)" : "")
        << "\n  one in flight: " << settings.round_trips << " requests after " << settings.round_trip_warm_up
        << "; throughput: " << settings.requests << " requests with " << settings.in_flight
        << " in flight after " << settings.throughput_warm_up << "\n  ratios are to socat, the byte-pump floor\n\n";
  table << padded("", 32) << padded("direct", 24) << padded("socat", 16) << "agent\n";
  // pick selects the same duration from each of the three paths, so every percentile row is built
  // alike and shown in µs.
  const auto percentile_rows = [&](const std::string& label, auto pick) {
    return Row{label, microseconds(pick(figures.direct)), microseconds(pick(figures.socat)),
               microseconds(pick(figures.agent)), "µs"};
  };
  table << row_text(percentile_rows("round trip p50, 1 in flight",
                                    [](const PathFigures& path) { return path.one_at_a_time.round_trip.p50; }));
  table << row_text(percentile_rows("round trip p99, 1 in flight",
                                    [](const PathFigures& path) { return path.one_at_a_time.round_trip.p99; }));
  table << row_text(percentile_rows("round trip max, 1 in flight",
                                    [](const PathFigures& path) { return path.one_at_a_time.round_trip.max; }));
  // Built from the settings, so the row labels state the in-flight count that was actually run.
  const std::string in_flight = std::to_string(settings.in_flight) + " in flight";
  table << row_text(Row{"requests/s, " + in_flight, figures.direct.throughput.requests_per_second(),
                        figures.socat.throughput.requests_per_second(),
                        figures.agent.throughput.requests_per_second(), "/s"});
  table << row_text(percentile_rows("round trip p50, " + in_flight,
                                    [](const PathFigures& path) { return path.throughput.round_trip.p50; }));
  table << row_text(percentile_rows("round trip p99, " + in_flight,
                                    [](const PathFigures& path) { return path.throughput.round_trip.p99; }));
  table << row_text(Row{"CPU per request", cpu_microseconds(figures.direct.throughput),
                        cpu_microseconds(figures.socat.throughput), cpu_microseconds(figures.agent.throughput),
                        "µs"});
  // The losses of both measured runs of a path are added into one count.
  const auto lost = [](const PathFigures& path) {
    return std::to_string(path.one_at_a_time.lost + path.throughput.lost);
  };
  table << padded("requests lost, measured runs", 32) << padded(lost(figures.direct), 24)
        << padded(lost(figures.socat), 16) << lost(figures.agent) << "\n\n";

  // Chooses "process" or "processes" by the count.
  table << "the headless agent (" << agent.processes << (agent.processes == 1 ? " process, " : " processes, ")
        << agent.threads << " threads)\n";
  table << padded("  start → relay connected", 32) << number_text(milliseconds(agent.start_to_relay_connected))
        << " ms\n";
  table << padded("  start → OBS identified", 32) << number_text(milliseconds(agent.start_to_obs_identified))
        << " ms\n";
  table << padded("  both links up, no requests", 32) << "RSS " << number_text(mebibytes(agent.links_up_rss_kib))
        << " MiB, PSS " << number_text(mebibytes(agent.links_up_pss_kib)) << " MiB\n";
  table << padded("  peak RSS (VmHWM)", 32) << number_text(mebibytes(agent.peak_rss_kib)) << " MiB\n";
  // The idle label turns the idle time from ms into seconds.
  table << padded("  idle " + number_text(milliseconds(agent.idle_time) / 1e3) + " s", 32) << "RSS "
        << number_text(mebibytes(agent.idle_rss_kib)) << " MiB, PSS " << number_text(mebibytes(agent.idle_pss_kib))
        << " MiB, CPU " << number_text(milliseconds(agent.idle_cpu)) << " ms ("
        << formatted("%.3f", percent_of_a_core(agent.idle_cpu, agent.idle_time)) << " % of a core)\n";
  table << padded("  requests dropped, whole run", 32) << agent.dropped_by_relay_link << " with \"OBS is not keeping up\", "
        << agent.dropped_by_obs_link << " with \"OBS is not reading\"\n";
  table << padded("  relay connections accepted", 32) << agent.relay_connections << "\n";
  table << message_shapes_table(figures.message_shapes);
  table << window_table(figures.window);
  return table.str();
}

ordered_json json_of(const BenchFigures& figures) {
  const auto& settings = figures.settings;
  const auto& agent = figures.agent_process;
  // Carries the same figures as the table, plus the raw settings and obs_connections_at_end, which
  // the table does not show.
  return {
      {"settings",
       {{"quick", settings.quick},
        {"one_in_flight_warm_up", settings.round_trip_warm_up},
        {"one_in_flight_requests", settings.round_trips},
        {"throughput_warm_up", settings.throughput_warm_up},
        {"throughput_requests", settings.requests},
        {"in_flight", settings.in_flight},
        {"idle_seconds", settings.idle.count()}}},
      {"paths",
       {{"direct", path_json(figures.direct)}, {"socat", path_json(figures.socat)}, {"agent", path_json(figures.agent)}}},
      {"ratios_to_socat",
       {{"direct", ratios_json(figures.direct, figures.socat)}, {"agent", ratios_json(figures.agent, figures.socat)}}},
      {"agent",
       {{"processes", agent.processes},
        {"threads", agent.threads},
        {"start_to_relay_connected_ms", rounded(milliseconds(agent.start_to_relay_connected), 1)},
        {"start_to_obs_identified_ms", rounded(milliseconds(agent.start_to_obs_identified), 1)},
        {"links_up_rss_kib", agent.links_up_rss_kib},
        {"links_up_pss_kib", agent.links_up_pss_kib},
        {"peak_rss_kib", agent.peak_rss_kib},
        {"idle",
         {{"seconds", rounded(milliseconds(agent.idle_time) / 1e3, 3)},
          {"rss_kib", agent.idle_rss_kib},
          {"pss_kib", agent.idle_pss_kib},
          {"cpu_ms", rounded(milliseconds(agent.idle_cpu), 1)},
          {"cpu_percent_of_a_core", rounded(percent_of_a_core(agent.idle_cpu, agent.idle_time), 4)}}},
        {"dropped_by_relay_link", agent.dropped_by_relay_link},
        {"dropped_by_obs_link", agent.dropped_by_obs_link},
        {"relay_connections", agent.relay_connections},
        {"obs_connections_at_end", agent.obs_connections_at_end}}},
      {"message_shapes", message_shapes_json(figures.message_shapes)},
      {"window", window_json(figures.window)},
  };
}

}  // namespace vornix::bench
