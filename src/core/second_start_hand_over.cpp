/*
 * Hands a second start's arguments to the running agent as a "second_start" control over its
 * socket. While the socket has no listener yet, it retries every 100 ms for up to ten seconds.
 */
#include "core/second_start_hand_over.hpp"

#include "ipc/agent_socket_client.hpp"
#include "ipc/client_message.hpp"

#include <chrono>
#include <iostream>
#include <thread>

namespace vornix {

namespace {

using namespace std::chrono_literals;

constexpr auto hand_over_limit = 10s;

}  // namespace

int hand_over_second_start(const std::filesystem::path& socket_path, const std::vector<std::string>& arguments) {
  const auto deadline = std::chrono::steady_clock::now() + hand_over_limit;
  // The running agent may hold the lock a moment before it listens.
  while (std::chrono::steady_clock::now() < deadline) {
    auto connected = ipc::AgentSocketClient::connect(socket_path);
    // A connect error ends the hand-over at once. An empty result means nobody listens yet, so the
    // loop waits and tries again.
    if (!connected) {
      std::cerr << "vornix-agent: " << connected.error() << '\n';
      return 1;
    }
    if (auto& agent = *connected) {
      // The same ten-second limit bounds the wait for the answer, so the worst case is about
      // twenty seconds.
      const auto answer = agent->call(
          1, ipc::control_call_line(1, {{"arguments", arguments}, {"control", "second_start"}}), hand_over_limit);
      // Any answer that is not an error counts as taken.
      if (answer) return 0;
      std::cerr << "vornix-agent: another agent is running and did not take this start (" << answer.error() << ")\n";
      return 1;
    }
    std::this_thread::sleep_for(100ms);
  }
  std::cerr << "vornix-agent: another agent is running but did not answer\n";
  return 1;
}

}  // namespace vornix
