#include "soak/fake_obs.hpp"

#include "obs_client/obs_authentication.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <nlohmann/json.hpp>

#include <deque>
#include <exception>
#include <future>
#include <random>
#include <utility>

namespace vornix::testing {

namespace {

namespace asio = boost::asio;
using nlohmann::json;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// OBS's close code for an Identify whose authentication is missing or wrong.
constexpr std::uint16_t authentication_failed = 4009;
constexpr std::chrono::milliseconds reading_poll{20};

std::string random_text() {
  std::random_device random;
  return std::to_string(random()) + std::to_string(random());
}

json message(int op, json data) { return {{"op", op}, {"d", std::move(data)}}; }

// The member of an object, or null; never throws, whatever the agent sent.
json member(const json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(name);
  return found == value.end() ? json{} : *found;
}

std::string text_member(const json& value, const char* name) {
  const json found = member(value, name);
  return found.is_string() ? found.get<std::string>() : std::string{};
}

std::string response_to(const json& request) {
  return message(7, {{"requestType", text_member(request, "requestType")},
                     {"requestId", text_member(request, "requestId")},
                     {"requestStatus", {{"result", true}, {"code", 100}}},
                     {"responseData",
                      {{"soakId", text_member(member(request, "requestData"), "soakId")}}}})
      .dump();
}

}  // namespace

// One connection's state, on the server's thread. Answers leave through a queue with one writer,
// because a WebSocket takes one write at a time.
struct FakeObs::Connection {
  Connection(asio::any_io_executor executor, FakeWebSocketPeer& peer_)
      : peer{peer_}, wake{std::move(executor)} {}

  FakeWebSocketPeer& peer;
  std::deque<std::string> outbox;
  asio::steady_timer wake;
  bool identified = false;
  bool ended = false;

  void queue(std::string text) {
    outbox.push_back(std::move(text));
    wake.cancel();
  }
  void end() {
    ended = true;
    wake.cancel();
  }
};

FakeObs::FakeObs(std::string password) : password_{std::move(password)} {
  listen();
  thread_ = std::thread{[this] {
    auto work = asio::make_work_guard(io_);
    io_.run();
  }};
}

FakeObs::~FakeObs() {
  on_server_thread([this] { stop_listening(); });
  io_.stop();
  thread_.join();
}

template <class Work>
void FakeObs::on_server_thread(Work work) {
  // A fault (a port that cannot be bound again) reaches the caller instead of ending the thread.
  std::promise<void> done;
  asio::post(io_, [&] {
    try {
      work();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  done.get_future().get();
}

void FakeObs::restart(std::chrono::milliseconds down) {
  on_server_thread([this] { stop_listening(); });
  std::this_thread::sleep_for(down);
  reading_ = true;
  on_server_thread([this] { listen(); });
}

void FakeObs::send_to_identified(std::size_t bytes) {
  on_server_thread([this, bytes] {
    for (Connection* connection : connections_) {
      if (connection->identified) connection->queue(std::string(bytes, 'x'));
    }
  });
}

std::vector<std::string> FakeObs::repeated_soak_ids() const {
  std::scoped_lock lock{mutex_};
  std::vector<std::string> repeated;
  for (const auto& [soak_id, receipts] : soak_id_receipts_) {
    if (receipts > 1) repeated.push_back(soak_id);
  }
  return repeated;
}

std::size_t FakeObs::soak_ids_received(const std::string& prefix) const {
  std::scoped_lock lock{mutex_};
  std::size_t received = 0;
  for (auto id = soak_id_receipts_.lower_bound(prefix);
       id != soak_id_receipts_.end() && id->first.starts_with(prefix); ++id) {
    ++received;
  }
  return received;
}

void FakeObs::listen() {
  const std::uint64_t generation = ++generation_;
  server_ = std::make_unique<FakeWebSocketServer>(
      io_.get_executor(),
      [this, generation](FakeWebSocketPeer& peer) { return serve(peer, generation); },
      FakeWebSocketServer::UpgradeDecision{}, std::nullopt, port_);
  port_ = server_->port();
}

void FakeObs::stop_listening() {
  server_.reset();
  for (Connection* connection : connections_) {
    connection->end();
    connection->peer.drop();
  }
}

asio::awaitable<void> FakeObs::serve(FakeWebSocketPeer& peer, std::uint64_t generation) {
  // Accepted just before a restart: it belongs to the server that has gone.
  if (generation != generation_) co_return;
  Connection connection{co_await asio::this_coro::executor, peer};
  connections_.insert(&connection);
  if (co_await identify(connection)) {
    ++identified_connections_;
    using namespace asio::experimental::awaitable_operators;
    co_await (read_requests(connection) && write_queued(connection));
  }
  connections_.erase(&connection);
}

asio::awaitable<bool> FakeObs::identify(Connection& connection) {
  co_await wait_while_not_reading(connection);
  if (connection.ended) co_return false;
  const std::string salt = random_text();
  const std::string challenge = random_text();
  // Messages are built before the co_await: GCC 12 miscompiles a braced JSON list inside one.
  std::string hello = message(0, {{"obsWebSocketVersion", "5.1.0"},
                                  {"rpcVersion", 1},
                                  {"authentication", {{"challenge", challenge}, {"salt", salt}}}})
                          .dump();
  co_await connection.peer.send_text(std::move(hello));
  const auto identify = co_await connection.peer.receive_text();
  if (!identify || connection.ended) co_return false;
  const json data = member(json::parse(*identify, nullptr, false), "d");
  if (text_member(data, "authentication") != obs_authentication(password_, salt, challenge)) {
    ++refused_identifications_;
    co_await connection.peer.close(authentication_failed);
    co_return false;
  }
  std::string identified = message(2, {{"negotiatedRpcVersion", 1}}).dump();
  co_await connection.peer.send_text(std::move(identified));
  connection.identified = true;
  co_return true;
}

asio::awaitable<void> FakeObs::read_requests(Connection& connection) {
  for (;;) {
    co_await wait_while_not_reading(connection);
    if (connection.ended) break;
    const auto text = co_await connection.peer.receive_text();
    if (!text) break;
    const json request = json::parse(*text, nullptr, false);
    if (member(request, "op") != 6) continue;
    const json data = member(request, "d");
    count_soak_id(text_member(member(data, "requestData"), "soakId"));
    connection.queue(response_to(data));
  }
  --identified_connections_;
  connection.end();
}

asio::awaitable<void> FakeObs::write_queued(Connection& connection) {
  while (!connection.ended) {
    if (connection.outbox.empty()) {
      connection.wake.expires_at(asio::steady_timer::time_point::max());
      co_await connection.wake.async_wait(use_tuple);
      continue;
    }
    std::string text = std::move(connection.outbox.front());
    connection.outbox.pop_front();
    co_await connection.peer.send_text(std::move(text));
  }
}

asio::awaitable<void> FakeObs::wait_while_not_reading(Connection& connection) {
  asio::steady_timer poll{co_await asio::this_coro::executor};
  while (!reading_ && !connection.ended) {
    poll.expires_after(reading_poll);
    co_await poll.async_wait(use_tuple);
  }
}

void FakeObs::count_soak_id(const std::string& soak_id) {
  if (soak_id.empty()) return;
  std::scoped_lock lock{mutex_};
  ++soak_id_receipts_[soak_id];
}

}  // namespace vornix::testing
