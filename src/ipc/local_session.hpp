#pragma once

#include "ipc/client_role.hpp"
#include "ipc/local_calls.hpp"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vornix::ipc {

// One client's connection to the agent's socket, on the server's thread: reads its calls line by
// line, hands them on, and writes answers, events and directives in the order they are sent.
// A line beyond the size limit is answered with an error and ends the connection; a malformed
// one is answered with an error and the connection goes on.
class LocalSession : public std::enable_shared_from_this<LocalSession> {
 public:
  using Socket = boost::asio::local::stream_protocol::socket;
  using Ended = std::function<void(LocalSession& session)>;

  // `calls` must outlive the session; `ended` runs once, on the server's thread.
  LocalSession(Socket socket, LocalCalls& calls, Ended ended);

  void start();
  // From any thread; lost when the connection has ended.
  void send(std::string line);
  void close();

  ClientRole role() const { return role_; }

 private:
  boost::asio::awaitable<void> read_calls();
  void handle(std::string_view line);
  void attach(const ControlCall& call);
  LocalCalls::Reply reply_to(std::uint64_t id);
  void queue(std::string line);
  void write_next();
  void end();

  Socket socket_;
  LocalCalls& calls_;
  Ended ended_;
  ClientRole role_ = ClientRole::none;
  std::deque<std::string> outgoing_;
  std::size_t outgoing_bytes_ = 0;
  bool writing_ = false;
  bool close_when_written_ = false;
  bool ended_once_ = false;
};

}  // namespace vornix::ipc
