#include "window_measurement.hpp"

#include "ipc/agent_socket_client.hpp"
#include "ipc/client_message.hpp"
#include "process_tree.hpp"
#include "waiting.hpp"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace vornix::bench {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto pages_limit = 60s;
// What the web engine still does after the load (a first paint, its own start-up work) settles.
constexpr auto settle_time = 3s;

// The window program writes this record at its pages' first contentful paint.
constexpr const char* pages_shown = "the pages are on screen";
// Launches in a folder whose web profile and caches are there already; their median is the figure.
constexpr int warm_launches = 5;

void tell_agent(const BenchAgent& agent, std::string_view control) {
  auto client = ipc::AgentSocketClient::connect(agent.socket_path());
  if (!client) throw std::runtime_error{client.error()};
  if (!*client) throw std::runtime_error{"cannot reach the agent's socket at " + agent.socket_path().string()};
  const auto answer = (*client)->call(1, ipc::control_call_line(1, {{"control", control}}), 10s);
  if (!answer) throw std::runtime_error{"the agent refused \"" + std::string{control} + "\": " + answer.error()};
}

bool window_on_screen() {
  return std::system("xdotool search --onlyvisible --maxdepth 1 --name '^Vornix Agent$' >/dev/null 2>&1") == 0;
}

std::optional<pid_t> window_program(const BenchAgent& agent) {
  return process_in_tree(agent.pid(), "vornix-agent-window");
}

// Waits for one more "pages shown" record than `before`; the time it took from `since`.
boost::asio::awaitable<Clock::duration> pages_shown_after(const BenchAgent& agent, std::size_t before,
                                                          Clock::time_point since) {
  if (!co_await eventually([&] { return agent.lines_containing(pages_shown) > before; }, pages_limit)) {
    throw std::runtime_error{"the window's pages were not on screen within 60 s; the agent's standard error:\n" +
                             agent.standard_error()};
  }
  co_return Clock::now() - since;
}

boost::asio::awaitable<Clock::duration> median_warm_launch(BenchAgent& agent, std::chrono::seconds linger) {
  std::vector<Clock::duration> launches;
  for (int launch = 0; launch < warm_launches; ++launch) {
    if (agent.stop() != 0) throw std::runtime_error{"the agent did not end cleanly before a warm launch"};
    const auto launched = agent.start_with_window(linger);
    launches.push_back(co_await pages_shown_after(agent, 0, launched));
    // The tray and the links start after the pages; the next launch begins with all of it settled.
    co_await sleep_for(settle_time);
  }
  std::ranges::sort(launches);
  co_return launches[launches.size() / 2];
}

}  // namespace

boost::asio::awaitable<WindowFigures> measure_window(BenchAgent& agent, std::chrono::seconds linger) {
  WindowFigures figures;
  figures.linger = linger;
  const auto launched = agent.start_with_window(linger);
  figures.first_launch_to_pages_shown = co_await pages_shown_after(agent, 0, launched);
  co_await sleep_for(settle_time);
  figures.shown = memory_of_tree(agent.pid());

  tell_agent(agent, "toggle_window");
  if (!co_await eventually([&] { return !window_program(agent); }, linger + 30s)) {
    throw std::runtime_error{"the hidden window's program did not end"};
  }
  co_await sleep_for(settle_time);
  figures.hidden = memory_of_tree(agent.pid());

  const std::size_t shown = agent.lines_containing(pages_shown);
  const auto reopened = Clock::now();
  tell_agent(agent, "show_window");
  figures.reopen_after_linger = co_await pages_shown_after(agent, shown, reopened);

  co_await sleep_for(settle_time);
  tell_agent(agent, "toggle_window");
  if (!co_await eventually([] { return !window_on_screen(); }, 10s)) throw std::runtime_error{"the window stayed"};
  co_await sleep_for(1s);
  const auto shown_again = Clock::now();
  tell_agent(agent, "show_window");
  if (!co_await eventually(window_on_screen, 10s)) throw std::runtime_error{"the window did not come back"};
  figures.reopen_within_linger = Clock::now() - shown_again;
  figures.warm_launch_to_pages_shown = co_await median_warm_launch(agent, linger);
  co_return figures;
}

}  // namespace vornix::bench
