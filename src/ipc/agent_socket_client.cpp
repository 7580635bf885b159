/*
 * A blocking client for the agent's local stream socket: connect opens and checks the socket, then
 * each call writes one line and reads lines until the matching answer arrives. Every wait goes
 * through ready, which polls against one deadline per call, so the limit covers sending and
 * receiving together. Bytes read past a line break stay in received_ for the next read.
 */
#include "ipc/agent_socket_client.hpp"

#include "ipc/client_message.hpp"
#include "ipc/core_message.hpp"
#include "ipc/peer_user.hpp"
#include "ipc/private_runtime_folder.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <variant>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vornix::ipc {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` is ready for `events` or the deadline passes.
bool ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // poll takes whole milliseconds and the remainder is truncated, so with 0.7 ms left the count
    // is 0 and the wait ends as timed out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{fd, events, 0};
    const int result = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (result > 0) return true;
    // A signal that interrupts poll retries with the time then left; any other error, or a
    // timeout, ends the wait.
    if (result == 0 || errno != EINTR) return false;
  }
}

}  // namespace

Result<std::optional<AgentSocketClient>> AgentSocketClient::connect(const std::filesystem::path& socket_path) {
  using Connected = std::optional<AgentSocketClient>;
  if (auto problem = socket_path_problem(socket_path)) return failure<Connected>(std::move(*problem));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_path.string();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return success(Connected{});
  // Owns it from here, and closes it on every way out.
  AgentSocketClient client{fd};
  // A missing socket file, or one nobody accepts on, fails connect here and is reported as no
  // agent rather than an error.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return success(Connected{});
  if (auto foreign = foreign_listener(fd, path)) return failure<Connected>(std::move(*foreign));
  // Moving leaves the local client with fd -1, so its destructor does not close the socket the
  // result now owns.
  return success(Connected{std::move(client)});
}

AgentSocketClient::AgentSocketClient(AgentSocketClient&& other) noexcept
    : fd_{std::exchange(other.fd_, -1)}, received_{std::move(other.received_)} {}

AgentSocketClient::~AgentSocketClient() {
  if (fd_ >= 0) ::close(fd_);
}

Result<nlohmann::ordered_json> AgentSocketClient::call(std::uint64_t id, const std::string& line,
                                                       std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  if (!write_all(line, deadline)) return failure<nlohmann::ordered_json>("the running agent did not take the request");
  for (;;) {
    const auto received = read_line(deadline);
    if (!received) return failure<nlohmann::ordered_json>("the running agent did not answer");
    const auto message = parse_core_message(*received);
    const auto* answer = message ? std::get_if<Answer>(&*message) : nullptr;
    // Events and directives are not for the command line; an answer without id is its error.
    if (answer == nullptr || (answer->id && *answer->id != id)) continue;
    // answer_of only yields answers whose ok is a boolean, so at("ok") finds it; a missing value
    // reads as null.
    if (answer->body.at("ok").get<bool>()) return success(answer->body.value("value", nlohmann::ordered_json{}));
    return failure<nlohmann::ordered_json>(answer->body.value("error", std::string{"the agent refused the request"}));
  }
}

bool AgentSocketClient::write_all(const std::string& line, Clock::time_point deadline) {
  std::size_t written = 0;
  while (written < line.size()) {
    if (!ready(fd_, POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL makes a closed peer fail the send with an error instead of raising SIGPIPE and
    // ending the process.
    const ssize_t sent = ::send(fd_, line.data() + written, line.size() - written, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    written += static_cast<std::size_t>(sent);
  }
  return true;
}

std::optional<std::string> AgentSocketClient::read_line(Clock::time_point deadline) {
  for (;;) {
    // A complete line already buffered is returned before reading more, so several lines from one
    // recv are handed out one per call.
    if (const auto end = received_.find('\n'); end != std::string::npos) {
      std::string line = received_.substr(0, end);
      received_.erase(0, end + 1);
      return line;
    }
    if (!ready(fd_, POLLIN, deadline)) return std::nullopt;
    char chunk[4096];
    const ssize_t size = ::recv(fd_, chunk, sizeof chunk, 0);
    if (size < 0 && errno == EINTR) continue;
    // recv returning 0 means the agent closed the connection; a partial line left in received_ is
    // not returned.
    if (size <= 0) return std::nullopt;
    received_.append(chunk, static_cast<std::size_t>(size));
  }
}

}  // namespace vornix::ipc
