#pragma once

#include "diagnostics/diagnostic_sink.hpp"
#include "vocabulary/result.hpp"
#include "ipc/client_role.hpp"
#include "ipc/local_calls.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace vornix::ipc {

class LocalSession;

// The agent's socket: how the tray, the window, the command line and a second start reach the
// core. Runs on a thread of its own, so that a slow command (one that
// waits for the credential store) never holds up the links. Only the same user's processes are
// served: the socket's folder is private, and the peer's user is checked on every connection.
class LocalServer final : private LocalCalls {
 public:
  // Listens at `socket_path`, replacing a socket a crashed agent left there: the caller holds the
  // instance lock, so no running agent can own it. `diagnostics` must outlive the server. Its
  // thread runs from here on; connections wait until serve().
  static Result<std::unique_ptr<LocalServer>> listen(const std::filesystem::path& socket_path,
                                                     DiagnosticSink& diagnostics);

  ~LocalServer() override;
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Starts taking connections, on the server's thread. `calls` must stay until `stop`.
  void serve(LocalCalls& calls);
  // Ends every connection and the thread; what is sent or posted afterwards is dropped.
  void stop();

  // From any thread: one line to every client attached in `role`, in the order sent.
  void send_to(ClientRole role, std::string line);
  // From any thread: whether a client is attached in `role` now, for a sender that would rather
  // not make a line that nobody gets (an event for every request, with no window open).
  bool has_client(ClientRole role) const { return attached_[index_of(role)].load(std::memory_order_relaxed) > 0; }
  // The server's thread, where the calls' handlers and the role hooks run.
  boost::asio::any_io_executor executor() { return context_.get_executor(); }

 private:
  explicit LocalServer(DiagnosticSink& diagnostics);

  static std::size_t index_of(ClientRole role) { return static_cast<std::size_t>(role); }

  // The calls of every session go through the server, which counts the roles on their way.
  void command(const CommandCall& call, Reply reply) override { calls_->command(call, std::move(reply)); }
  void fetch(const FetchCall& call, Reply reply) override { calls_->fetch(call, std::move(reply)); }
  void control(const ControlCall& call, Reply reply) override { calls_->control(call, std::move(reply)); }
  void attached(ClientRole role) override;
  void detached(ClientRole role) override;

  void accept_next();
  void admit(boost::asio::local::stream_protocol::socket socket);

  boost::asio::io_context context_;
  boost::asio::local::stream_protocol::acceptor acceptor_;
  DiagnosticSink& diagnostics_;
  LocalCalls* calls_ = nullptr;
  std::array<std::atomic<unsigned>, 3> attached_{};  // by ClientRole
  std::set<std::shared_ptr<LocalSession>> sessions_;  // on the server's thread only
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_running_;
  std::thread thread_;
};

}  // namespace vornix::ipc
