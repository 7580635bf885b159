#pragma once

#include "vocabulary/result.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vornix::ipc {

// The command line's connection to a running agent: one call at a time, each answered within a
// time limit. Blocking, for programs that have nothing else to do meanwhile.
class AgentSocketClient {
 public:
  // Nothing when no agent listens at `socket_path`; the reason when whoever listens there is
  // another user's process (it is told nothing), or the path is too long for a socket.
  static Result<std::optional<AgentSocketClient>> connect(const std::filesystem::path& socket_path);

  AgentSocketClient(AgentSocketClient&& other) noexcept;
  AgentSocketClient& operator=(AgentSocketClient&&) = delete;
  AgentSocketClient(const AgentSocketClient&) = delete;
  AgentSocketClient& operator=(const AgentSocketClient&) = delete;
  ~AgentSocketClient();

  // Sends one call line (see client_message.hpp) with the id `id` and waits for its answer:
  // the answer's value, or its error, or why none came.
  Result<nlohmann::ordered_json> call(std::uint64_t id, const std::string& line, std::chrono::milliseconds limit);

 private:
  explicit AgentSocketClient(int fd) : fd_{fd} {}

  bool write_all(const std::string& line, std::chrono::steady_clock::time_point deadline);
  std::optional<std::string> read_line(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string received_;
};

}  // namespace vornix::ipc
