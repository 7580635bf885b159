// The real headless agent under a steady flow of OBS requests while its peers fail on a
// schedule, then under a flood while OBS does not read. Runs inside with-private-keyring.
//
// Short form: one round of every fault. Long form: rounds until VORNIX_SOAK_SECONDS have passed.

#include "obs_client/obs_endpoint.hpp"
#include "relay_client/relay_endpoint.hpp"
#include "soak/fault_schedule.hpp"
#include "soak/request_driver.hpp"
#include "soak/soak_rig.hpp"
#include "support/occurrences.hpp"
#include "support/process_usage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornix::testing {
namespace {

using namespace std::chrono_literals;
using Seconds = std::chrono::duration<double>;

// The agent's waits between attempts on both links.
constexpr std::array<std::chrono::seconds, 6> backoff_steps{1s, 2s, 4s, 8s, 16s, 30s};
// Room for two shared cores, a backend's start, a session refresh and the poll interval.
constexpr auto recovery_margin = 5s;
constexpr auto steady_traffic = 3s;  // after each recovery, before the next fault
constexpr auto stall = 6s;           // of an OBS that stops reading
constexpr auto flood_length = 20s;
constexpr std::size_t flood_senders = 32;
// Each flood request just under the relay's limit once the backend has wrapped it.
constexpr std::size_t flood_padding = relay_message_max - 1024;
constexpr auto ping_interval = 1s;  // the backend's, see SoakRig
// What the agent may still hold at the end beyond its baseline: its allocator's small-block caches
// (the megabyte buffers go back to the kernel, see SoakRig) and a connection being replaced. A
// leak of every flood request, or of one buffer per fault and request, goes well past it.
constexpr std::size_t rss_tolerance_kib = 16 * 1024;
constexpr std::size_t fd_tolerance = 2;
// The agent still forwards the flood's requests it holds once OBS reads again; the flood lasts
// until OBS has heard nothing of them for this long.
constexpr auto backlog_quiet = 1s;

const std::string relay_connected_line = "[Relay] connected\n";
const std::string obs_connected_line = "[OBS] connected";
const std::string pong_line = std::string{"relay ← "} + SoakRig::demo_email + ": pong";

Seconds seconds_between(SoakClock::time_point from, SoakClock::time_point to) { return to - from; }

// The longest the agent may still be waiting before its next attempt when a fault that lasted
// `length` ends: the step of the backoff in progress then.
std::chrono::seconds backoff_bound(SoakClock::duration length) {
  std::chrono::seconds waited{0};
  for (const auto step : backoff_steps) {
    waited += step;
    if (waited > length) return step;
  }
  return backoff_steps.back();
}

// How long the fault rounds go on: VORNIX_SOAK_SECONDS, or one round.
std::optional<std::chrono::seconds> soak_length() {
  const char* text = std::getenv("VORNIX_SOAK_SECONDS");
  if (text == nullptr || *text == '\0') return std::nullopt;
  return std::chrono::seconds{std::stoll(text)};
}

// A stretch of time during which a fault was in force or the agent had not yet recovered from it.
struct FaultWindow {
  SoakClock::time_point start;
  SoakClock::time_point end;
};

std::string seconds_text(const std::optional<Seconds>& value) {
  if (!value) return "never";
  std::ostringstream text;
  text << std::fixed << std::setprecision(2) << value->count() << " s";
  return text.str();
}

std::string kib_text(std::size_t kib) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << static_cast<double>(kib) / 1024 << " MiB";
  return text.str();
}

bool overlaps(const RequestRecord& request, const std::vector<FaultWindow>& windows) {
  return std::any_of(windows.begin(), windows.end(), [&](const FaultWindow& window) {
    return request.sent <= window.end && request.ended >= window.start;
  });
}

struct Recovery {
  std::string fault;
  Seconds length{};    // from the fault's start to its end
  Seconds bound{};     // the backoff step in progress then, plus the margin
  std::optional<Seconds> relay;  // from the fault's end until each link was back
  std::optional<Seconds> obs;
};

class SoakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("VORNIX_PRIVATE_KEYRING"), nullptr)
        << "run this test through tests/integration/with-private-keyring";
  }

  std::string agent_output() { return rig.agent().standard_output(); }
  bool agent_running() { return !rig.agent().wait_for_exit(0ms).has_value(); }

  // Brings the fault about, then waits for the agent to reconnect what it broke and for both
  // links to be up.
  Recovery live_through(const Fault& fault) {
    const std::string before = agent_output();
    const std::size_t relay_connections = occurrences(before, relay_connected_line);
    const std::size_t obs_connections = occurrences(before, obs_connected_line);

    const auto start = SoakClock::now();
    EXPECT_TRUE(fault.cause(rig)) << fault.name << ": the rig could not cause it";
    const auto cleared = SoakClock::now();
    Recovery recovery{fault.name, seconds_between(start, cleared),
                      backoff_bound(cleared - start) + recovery_margin, std::nullopt, std::nullopt};

    // The agent's own lines tell that it connected again; the peers tell that it is back.
    const auto reconnected = [&](BrokenLink link, const std::string& line, std::size_t earlier) {
      return fault.breaks != link || occurrences(agent_output(), line) > earlier;
    };
    const bool back = eventually(
        [&] {
          const auto now = SoakClock::now();
          if (!recovery.relay && rig.relay_up() &&
              reconnected(BrokenLink::relay, relay_connected_line, relay_connections)) {
            recovery.relay = seconds_between(cleared, now);
          }
          if (!recovery.obs && rig.obs().identified() &&
              reconnected(BrokenLink::obs, obs_connected_line, obs_connections)) {
            recovery.obs = seconds_between(cleared, now);
          }
          return recovery.relay && recovery.obs && rig.links_up();
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(recovery.bound + 20s));
    windows.push_back({start, SoakClock::now()});

    EXPECT_TRUE(back) << fault.name << ": the links did not come back\n" << agent_output().substr(before.size());
    EXPECT_TRUE(agent_running()) << fault.name << "\n" << rig.agent().standard_error();
    if (fault.breaks == BrokenLink::relay && recovery.relay) {
      EXPECT_LE(recovery.relay->count(), recovery.bound.count()) << fault.name;
    }
    if (fault.breaks == BrokenLink::obs && recovery.obs) {
      EXPECT_LE(recovery.obs->count(), recovery.bound.count()) << fault.name;
    }
    return recovery;
  }

  void print_recoveries() const {
    std::cout << "[soak] fault                                 lasted   relay back   OBS back   bound\n";
    for (const auto& recovery : recoveries) {
      std::cout << "[soak] " << std::left << std::setw(38) << recovery.fault << std::right << std::setw(7)
                << seconds_text(recovery.length) << std::setw(13) << seconds_text(recovery.relay) << std::setw(11)
                << seconds_text(recovery.obs) << std::setw(8) << seconds_text(recovery.bound) << "\n";
    }
  }

  std::vector<std::string> window_texts(SoakClock::time_point test_start) const {
    std::vector<std::string> texts;
    for (const auto& window : windows) {
      texts.push_back(seconds_text(seconds_between(test_start, window.start)) + " to " +
                      seconds_text(seconds_between(test_start, window.end)));
    }
    return texts;
  }

  RequestDriver::Send send_through_backend() {
    return [this](const nlohmann::json& body) { return rig.control("obs-request", body); };
  }

  SoakRig rig;
  std::vector<FaultWindow> windows;
  std::vector<Recovery> recoveries;
};

TEST_F(SoakTest, TheAgentAnswersEveryRequestAcrossFaultsAndFloodsAndKeepsItsResources) {
  const auto test_start = SoakClock::now();
  const auto sign_in = rig.sign_in();
  ASSERT_EQ(sign_in, 0);
  rig.start_agent();
  ASSERT_TRUE(eventually([&] { return rig.links_up(); }, 30s))
      << agent_output() << rig.agent().standard_error();
  const pid_t agent = rig.agent().pid();

  RequestDriver traffic{{.id_prefix = "steady-", .workers = 3, .pause = 20ms}, send_through_backend(),
                        [this] { return rig.links_up(); }};
  std::this_thread::sleep_for(5s);
  const ProcessUsage baseline = usage_of(agent);
  UsageSampler sampler{agent, 100ms};

  // The fault rounds.
  const auto rounds_start = SoakClock::now();
  const auto length = soak_length();
  do {
    for (const Fault& fault : fault_schedule(stall)) {
      recoveries.push_back(live_through(fault));
      std::this_thread::sleep_for(steady_traffic);
    }
  } while (length && SoakClock::now() - rounds_start < *length);
  const ProcessUsage before_flood = usage_of(agent);

  // The flood: OBS reads nothing while requests as large as the relay takes come as fast as the
  // control API takes them.
  rig.obs().stop_reading();
  const bool flood_peak_alone = reset_peak_rss(agent);
  const std::size_t pongs_before = occurrences(rig.backend_output(), pong_line);
  const auto flood_start = SoakClock::now();
  std::size_t relay_samples = 0;
  std::size_t relay_down_samples = 0;
  std::vector<RequestRecord> flood_records;
  ProcessUsage flood_highest;
  {
    UsageSampler flood_sampler{agent, 100ms};
    RequestDriver flood{{.id_prefix = "flood-", .workers = flood_senders, .padding_bytes = flood_padding,
                         .watch_links = false},
                        send_through_backend(), [] { return false; }};
    while (SoakClock::now() - flood_start < flood_length) {
      ++relay_samples;
      if (!rig.relay_up()) ++relay_down_samples;
      std::this_thread::sleep_for(250ms);
    }
    flood.stop();
    flood_records = flood.records();
    flood_highest = flood_sampler.highest();
  }
  const auto flood_end = SoakClock::now();
  const std::size_t flood_pongs = occurrences(rig.backend_output(), pong_line) - pongs_before;
  const ProcessUsage after_flood = usage_of(agent);
  rig.obs().resume_reading();
  const auto flood_bound = backoff_bound(flood_end - flood_start) + recovery_margin;
  std::optional<Seconds> flood_recovery;
  if (eventually([&] { return rig.links_up(); }, flood_bound + 20s)) {
    flood_recovery = seconds_between(flood_end, SoakClock::now());
  }
  std::size_t flood_heard = rig.obs().soak_ids_received("flood-");
  auto last_heard = SoakClock::now();
  eventually(
      [&] {
        const std::size_t heard = rig.obs().soak_ids_received("flood-");
        if (heard != std::exchange(flood_heard, heard)) last_heard = SoakClock::now();
        return SoakClock::now() - last_heard > backlog_quiet;
      },
      60s);
  const Seconds backlog_drained = seconds_between(flood_end, last_heard);
  windows.push_back({flood_start, SoakClock::now()});

  // Back to steady traffic, then the end figures.
  std::this_thread::sleep_for(5s);
  const ProcessUsage end = usage_of(agent);
  const ProcessUsage highest = sampler.highest();
  traffic.stop();
  const std::vector<RequestRecord> records = traffic.records();

  // Every request sent while both links were up before and after it, and no fault in force, was
  // answered; none was answered twice.
  std::size_t answered = 0;
  std::size_t protected_requests = 0;
  std::vector<std::string> unanswered;
  std::set<std::string> correlation_ids;
  std::vector<std::string> repeated_answers;
  for (const auto& record : records) {
    if (record.answered) {
      ++answered;
      if (!correlation_ids.insert(record.correlation_id).second) repeated_answers.push_back(record.correlation_id);
    }
    if (!record.links_up_before || !record.links_up_after || overlaps(record, windows)) continue;
    ++protected_requests;
    if (!record.answered) {
      unanswered.push_back(record.soak_id + " (status " + std::to_string(record.status) + ", sent at " +
                           seconds_text(seconds_between(test_start, record.sent)) + ", ended at " +
                           seconds_text(seconds_between(test_start, record.ended)) + ")");
    }
  }
  const std::string backend_log = rig.backend_output();
  for (const auto& correlation_id : correlation_ids) {
    if (backend_log.find("for no pending request (correlationId " + correlation_id + ")") != std::string::npos) {
      repeated_answers.push_back(correlation_id);
    }
  }
  const auto flood_answered =
      std::count_if(flood_records.begin(), flood_records.end(), [](const auto& record) { return record.answered; });

  std::cout << "[soak] requests: " << records.size() << " sent, " << answered << " answered, "
            << records.size() - answered << " not answered; " << protected_requests
            << " sent with both links up and no fault, " << unanswered.size() << " of them unanswered\n";
  print_recoveries();
  std::cout << "[soak] flood: " << flood_records.size() << " requests of " << kib_text(flood_padding / 1024)
            << ", " << flood_answered << " answered; relay down in " << relay_down_samples << " of "
            << relay_samples << " samples; " << flood_pongs << " pongs in "
            << std::fixed << std::setprecision(1) << seconds_between(flood_start, flood_end).count()
            << " s; OBS back " << seconds_text(flood_recovery) << " after it read again (bound "
            << flood_bound.count() << " s), " << flood_heard << " of the flood's requests reached it, the last "
            << seconds_text(backlog_drained) << " after it read again\n";
  std::cout << "[soak] agent RSS: baseline " << kib_text(baseline.rss_kib) << ", peak " << kib_text(highest.rss_kib)
            << ", end " << kib_text(end.rss_kib) << "; VmHWM before the flood " << kib_text(before_flood.peak_rss_kib)
            << "; during the flood: sampled peak " << kib_text(flood_highest.rss_kib) << ", VmHWM "
            << kib_text(after_flood.peak_rss_kib) << (flood_peak_alone ? "" : " (not reset: the peak of the whole run)")
            << "\n";
  std::cout << "[soak] agent fds: baseline " << baseline.open_fds << ", peak " << highest.open_fds << ", end "
            << end.open_fds << "\n";

  EXPECT_TRUE(agent_running()) << rig.agent().standard_error();
  EXPECT_GT(protected_requests, 0u) << "no request ever went through with both links up";
  EXPECT_TRUE(unanswered.empty()) << ::testing::PrintToString(unanswered) << "\nfault windows: "
                                  << ::testing::PrintToString(window_texts(test_start))
                                  << "\nthe agent's failure lines:\n" << rig.agent().standard_error();
  EXPECT_TRUE(repeated_answers.empty()) << ::testing::PrintToString(repeated_answers);
  EXPECT_TRUE(rig.obs().repeated_soak_ids().empty()) << ::testing::PrintToString(rig.obs().repeated_soak_ids());
  EXPECT_EQ(rig.obs().refused_identifications(), 0u);

  EXPECT_EQ(relay_down_samples, 0u) << "the relay went down during the flood";
  const auto pings_due = static_cast<std::size_t>(seconds_between(flood_start, flood_end) / ping_interval);
  EXPECT_GE(flood_pongs * 4, pings_due) << "the agent stopped answering pings during the flood";
  EXPECT_TRUE(flood_recovery.has_value()) << "OBS did not come back after the flood";
  if (flood_recovery) {
    EXPECT_LE(flood_recovery->count(), Seconds{flood_bound}.count());
  }

  EXPECT_LE(end.rss_kib, baseline.rss_kib + rss_tolerance_kib);
  EXPECT_LE(end.open_fds, baseline.open_fds + fd_tolerance);

  rig.agent().signal(SIGTERM);
  EXPECT_EQ(rig.agent().wait_for_exit(10s), 0);
  for (const auto& secret : rig.secrets()) {
    EXPECT_EQ(agent_output().find(secret), std::string::npos);
    EXPECT_EQ(rig.agent().standard_error().find(secret), std::string::npos);
    EXPECT_EQ(backend_log.find(secret), std::string::npos);
  }
}

}  // namespace
}  // namespace vornix::testing
