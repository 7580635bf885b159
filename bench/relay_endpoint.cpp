/*
 * Accepts WebSocket upgrades on loopback, on the given executor, one at a time. The newest
 * accepted connection replaces and drops the one before it. Accepted and refused upgrades are
 * counted. The shared alive_ flag lets the accept coroutines see that the object has been
 * destroyed.
 */
#include "relay_endpoint.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vornix::bench {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

RelayEndpoint::RelayEndpoint(asio::any_io_executor executor)
    : acceptor_{executor, tcp::endpoint{asio::ip::address_v4::loopback(), 0}},
      port_{acceptor_.local_endpoint().port()} {
  asio::co_spawn(std::move(executor), accept_connections(), asio::detached);
}

RelayEndpoint::~RelayEndpoint() {
  *alive_ = false;
  boost::system::error_code ignored;
  // Closing cancels the pending accept, which completes after this destructor has returned; the
  // loop checks its own copy of the flag before touching any member.
  acceptor_.close(ignored);
  if (connection_) connection_->drop();
}

asio::awaitable<void> RelayEndpoint::accept_connections() {
  // This copy keeps the flag itself alive after the object is gone.
  const auto alive = alive_;
  for (;;) {
    auto [error, socket] = co_await acceptor_.async_accept(asio::as_tuple(asio::use_awaitable));
    if (!*alive || error) co_return;
    // One upgrade at a time: the agent holds one relay connection, and the order of its upgrades
    // is the order of connection_.
    co_await upgrade(std::move(socket));
    if (!*alive) co_return;
  }
}

asio::awaitable<void> RelayEndpoint::upgrade(tcp::socket socket) {
  const auto alive = alive_;
  std::optional<bool> verdict;  // none: the client went away before its request was read
  // The check runs only for a real upgrade request. A non-upgrade request leaves verdict empty and
  // is not counted as refused.
  auto accepted = co_await accept_message_socket(std::move(socket), [&](const UpgradeSeen& seen) {
    verdict = acceptable(seen);
    return *verdict;
  });
  if (!*alive) co_return;
  if (!accepted) {
    // A failed handshake after the check said yes is not counted either way.
    if (verdict == false) ++refused_;
    co_return;
  }
  accepted_at_ = std::chrono::steady_clock::now();
  ++accepted_;
  // Drops the previous connection, so at most one is held.
  if (connection_) connection_->drop();
  connection_ = std::move(accepted);
}

bool RelayEndpoint::acceptable(const UpgradeSeen& upgrade) const {
  // With no token set, every upgrade is refused; otherwise the target must match exactly and the
  // header must equal "Bearer " plus the token.
  return !expected_authorization_.empty() && upgrade.target == "/user/obs-agent/relay" &&
         upgrade.authorization == expected_authorization_;
}

}  // namespace vornix::bench
