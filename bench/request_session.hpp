#pragma once

#include "message_socket.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornix::bench {

// How requests look on one path and how their answers are told apart.
struct RequestProtocol {
  std::string (*request)(std::string_view id);
  // The id an answer carries; nothing for any other message.
  std::optional<std::string> (*answered_id)(std::string_view text);
};

struct RunShape {
  std::size_t requests = 0;
  std::size_t in_flight = 1;  // sent and not yet answered, at most
  // A request unanswered this long counts as lost and frees its place, so that a path that drops
  // requests shows it in the figures instead of stalling the run.
  std::chrono::nanoseconds lost_after = std::chrono::seconds{5};
};

struct RunResult {
  std::vector<std::chrono::nanoseconds> round_trips;  // of the answered requests, as answered
  std::size_t lost = 0;
  // From the first request sent to the last answer: the wait for a lost request's answer is not
  // part of it (a loss costs the run one place in flight for that long, and shows as lost).
  std::chrono::nanoseconds elapsed{};
};

// Request/answer traffic over one connection, from the bench's side. The connection has one reader
// for its whole life, so that a run can end while a lost request's answer might still come; an
// answer that belongs to no request of the current run is ignored. Every run numbers its ids
// afresh. Runs one at a time on the socket's executor.
class RequestSession {
 public:
  // `executor` is the socket's.
  RequestSession(boost::asio::any_io_executor executor, std::shared_ptr<MessageSocket> socket,
                 RequestProtocol protocol);
  ~RequestSession();
  RequestSession(const RequestSession&) = delete;
  RequestSession& operator=(const RequestSession&) = delete;

  boost::asio::awaitable<RunResult> run(RunShape shape);

 private:
  struct State;
  static boost::asio::awaitable<void> read_answers(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
};

}  // namespace vornix::bench
