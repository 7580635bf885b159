#pragma once

#include "bench_agent.hpp"
#include "bench_figures.hpp"

#include <boost/asio/awaitable.hpp>

#include <chrono>

namespace vornix::bench {

// The agent in this process's desktop session (a display with a tray host; scripts/bench makes a
// virtual one): launch → pages on screen in a new web profile, the memory of all its processes
// with the window shown and once the hidden window's program has ended after `linger`, the window
// shown again after and within that time, and then launches in the same folder again. The bench
// plays the tray's part over the agent's socket. `agent` must not be running yet; it runs on when
// this is done.
boost::asio::awaitable<WindowFigures> measure_window(BenchAgent& agent, std::chrono::seconds linger);

}  // namespace vornix::bench
