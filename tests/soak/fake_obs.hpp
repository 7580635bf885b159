#pragma once

#include "support/fake_websocket_server.hpp"

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vornix::testing {

// An OBS WebSocket server (v5) for the soak, on a thread of its own and one loopback port that
// it keeps across restarts. It asks for a password, answers every request (op 6) with a
// successful RequestResponse (op 7) whose responseData is {"soakId": the request's
// requestData.soakId}, and counts the soak ids it receives. On demand it restarts, stops reading
// its sockets, or sends a message of any size.
class FakeObs {
 public:
  explicit FakeObs(std::string password);
  ~FakeObs();
  FakeObs(const FakeObs&) = delete;
  FakeObs& operator=(const FakeObs&) = delete;

  std::uint16_t port() const { return port_; }

  // Whether a connection that identified with the right password is open.
  bool identified() const { return identified_connections_ > 0; }

  // Drops every connection and stops listening for `down` (the caller waits that long), then
  // listens again on the same port, reading again if it had stopped.
  void restart(std::chrono::milliseconds down);

  // Stops reading every socket, new ones included (a new connection gets no Hello), until
  // resume_reading() or a restart.
  void stop_reading() { reading_ = false; }
  void resume_reading() { reading_ = true; }

  // Sends a text message of `bytes` bytes over every identified connection.
  void send_to_identified(std::size_t bytes);

  // Soak ids received more than once.
  std::vector<std::string> repeated_soak_ids() const;
  // How many soak ids that start with `prefix` were received.
  std::size_t soak_ids_received(const std::string& prefix) const;
  // Identify messages whose authentication did not match the password.
  std::size_t refused_identifications() const { return refused_identifications_; }

 private:
  struct Connection;

  boost::asio::awaitable<void> serve(FakeWebSocketPeer& peer, std::uint64_t generation);
  boost::asio::awaitable<bool> identify(Connection& connection);
  boost::asio::awaitable<void> read_requests(Connection& connection);
  boost::asio::awaitable<void> write_queued(Connection& connection);
  boost::asio::awaitable<void> wait_while_not_reading(Connection& connection);
  void count_soak_id(const std::string& soak_id);
  void listen();
  void stop_listening();
  // Runs `work` on the server's thread and waits for it.
  template <class Work>
  void on_server_thread(Work work);

  const std::string password_;
  boost::asio::io_context io_;
  std::unique_ptr<FakeWebSocketServer> server_;
  std::uint16_t port_ = 0;
  std::uint64_t generation_ = 0;         // of the listening server; older connections are dropped
  std::set<Connection*> connections_;     // used on the server's thread only
  std::atomic<bool> reading_{true};
  std::atomic<int> identified_connections_{0};
  std::atomic<std::size_t> refused_identifications_{0};
  mutable std::mutex mutex_;
  std::map<std::string, int> soak_id_receipts_;
  std::thread thread_;
};

}  // namespace vornix::testing
