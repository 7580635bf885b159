/*
 * Runs its own io_context on a dedicated thread. The constructor binds to a loopback port chosen
 * by the system and spawns the accept loop before the thread starts running. Each accepted
 * connection gets its own serve coroutine, which sends Hello, expects an Identify, sends
 * Identified and then answers requests one by one. The counters are atomics because other threads
 * read them.
 */
#include "obs_responder.hpp"

#include "bench_messages.hpp"
#include "message_socket.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vornix::bench {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

ObsResponder::ObsResponder()
    : acceptor_{io_, tcp::endpoint{asio::ip::address_v4::loopback(), 0}},
      port_{acceptor_.local_endpoint().port()} {
  asio::co_spawn(io_, accept_connections(), asio::detached);
  thread_ = std::thread{[this] {
    // The work guard keeps run from returning while no operation is pending.
    auto work = asio::make_work_guard(io_);
    io_.run();
  }};
}

ObsResponder::~ObsResponder() {
  // Stopping makes run return, and joining ends the thread before the io_context and acceptor are
  // destroyed.
  io_.stop();
  thread_.join();
}

std::optional<std::chrono::steady_clock::time_point> ObsResponder::last_identified_at() const {
  const auto at = last_identified_at_.load();
  // Zero is reserved for "never", so a stored steady-clock count of zero reads as no Identified
  // yet.
  if (at == 0) return std::nullopt;
  return std::chrono::steady_clock::time_point{std::chrono::steady_clock::duration{at}};
}

asio::awaitable<void> ObsResponder::accept_connections() {
  for (;;) {
    auto [error, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
    if (error) co_return;
    asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
  }
}

asio::awaitable<void> ObsResponder::serve(tcp::socket socket) {
  const auto peer = co_await accept_message_socket(std::move(socket), {});
  if (!peer) co_return;
  if (!co_await peer->send(obs_hello())) co_return;
  const auto identify = co_await peer->receive();
  // A connection whose first message is not an Identify is closed without being counted.
  if (!identify || !is_obs_identify(*identify)) co_return;
  if (!co_await peer->send(obs_identified())) co_return;
  // Counted only after Identified has been sent, and uncounted when the request loop ends.
  ++identified_connections_;
  last_identified_at_ = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    auto request = co_await peer->receive();
    if (!request) break;
    auto response = obs_response_to(*request);
    // A message with no answer is skipped, and the connection stays open.
    if (!response) continue;
    const bool sent = co_await peer->send(std::move(*response));
    if (!sent) break;
  }
  --identified_connections_;
}

}  // namespace vornix::bench
