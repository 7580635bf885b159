#pragma once

#include "async/arrival_signal.hpp"
#include "async/bounded_channel.hpp"
#include "diagnostics/diagnostic_sink.hpp"
#include "async/spawn_task.hpp"
#include "link/link_lifecycle.hpp"
#include "link/websocket_connection.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace vornix {

// What a successful attempt hands the link: the connection, and what the peer said in the
// protocol's own greeting.
template <class Protocol>
struct LinkOpened {
  std::shared_ptr<WebSocketConnection> connection;
  typename Protocol::Greeting greeting{};
};

template <class Protocol>
using LinkAttemptOutcome = std::variant<LinkOpened<Protocol>, typename Protocol::AttemptFailure>;

// What a protocol's link does for its runner: the attempt and the reading of a connection, what
// the rest of the agent hears of the lifecycle, and the link's own inputs.
template <class Protocol>
class LinkSide {
 public:
  // Opens a connection to `target` and greets the peer: the connection ready for use, or why not.
  virtual boost::asio::awaitable<LinkAttemptOutcome<Protocol>> attempt(typename Protocol::Target target) = 0;
  // Reads the connection until it ends, and says why it ended.
  virtual boost::asio::awaitable<ReadEnd> read(std::shared_ptr<WebSocketConnection> connection) = 0;
  virtual void connected(const typename Protocol::Greeting& greeting) = 0;
  virtual void disconnected() = 0;
  virtual void entered(LinkState state) = 0;
  virtual void tell(typename Protocol::Notice notice) = 0;
  // Takes one of the link's own inputs that wait, the commands among them (which it feeds to the
  // runner); false when none waits. The channels they wait in notify the runner's arrivals.
  virtual bool serve_one() = 0;

 protected:
  ~LinkSide() = default;
};

// How long a connection has to answer the ping that proves it after the machine woke or its
// network changed: a round trip on a slow mobile network, with room to spare, and short enough
// that a dead connection is found out within the few seconds a user waits after opening a lid.
inline constexpr std::chrono::milliseconds connection_proof_limit{2000};

// Carries out what a link's lifecycle decides, on the link's thread: attempts and each
// connection's reader run as tasks of their own, which report back through a channel; the wait
// runs on a timer; everything else happens at once, so nothing the runner does blocks the thread.
// The one loop takes those reports first, then the side's own inputs, then the wait's end.
template <class Protocol>
class LinkRunner {
 public:
  using Lifecycle = LinkLifecycle<Protocol>;
  using Input = typename Lifecycle::Input;

  LinkRunner(boost::asio::any_io_executor executor, LinkSide<Protocol>& side, DiagnosticSink& diagnostics,
             Backoff backoff)
      : executor_{executor},
        side_{side},
        diagnostics_{diagnostics},
        lifecycle_{backoff},
        reports_{make_bounded_channel<Report>(executor)},
        arrivals_{std::make_shared<ArrivalSignal>(executor)},
        wait_timer_{executor} {
    reports_.receiver.notify_arrivals_to(arrivals_);
  }

  // Runs for as long as the runtime does.
  boost::asio::awaitable<void> run() {
    for (;;) {
      if (auto report = reports_.receiver.try_receive()) {
        take(std::move(*report));
        continue;
      }
      if (recheck_wanted_.exchange(false)) {
        feed(typename Lifecycle::Recheck{});
        continue;
      }
      if (side_.serve_one()) continue;
      if (wait_round_ && wait_timer_.expiry() <= boost::asio::steady_timer::clock_type::now()) {
        feed(typename Lifecycle::WaitOver{*std::exchange(wait_round_, std::nullopt)});
        continue;
      }
      co_await next_arrival();
    }
  }

  // Hands the lifecycle an input and carries out what it decides, before returning.
  void feed(Input input) {
    for (auto& action : lifecycle_.on(std::move(input))) {
      std::visit([this](auto& step) { this->perform(std::move(step)); }, action);
    }
    opened_.reset();
  }

  // The machine woke or its network changed: the link proves its connection or tries at once.
  // Safe from any thread; the runner's loop takes it.
  void recheck() {
    recheck_wanted_ = true;
    arrivals_->notify();
  }

  // The side's channels notify this when something arrives for it.
  const std::shared_ptr<ArrivalSignal>& arrivals() const { return arrivals_; }
  LinkState state() const { return lifecycle_.state(); }
  const auto& target() const { return lifecycle_.target(); }
  // The link's connection while it is connected; null otherwise.
  const std::shared_ptr<WebSocketConnection>& connection() const { return connection_; }

 private:
  // What the link's own tasks report: a lifecycle input, with the connection a successful
  // attempt opened.
  struct Report {
    Input input;
    std::optional<LinkOpened<Protocol>> opened;
  };

  boost::asio::awaitable<void> next_arrival() {
    using namespace boost::asio::experimental::awaitable_operators;
    if (wait_round_) {
      co_await (arrivals_->wait() || wait_timer_.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable)));
    } else {
      co_await arrivals_->wait();
    }
  }

  void take(Report report) {
    opened_ = std::move(report.opened);
    feed(std::move(report.input));
  }

  void perform(typename Lifecycle::StartAttempt start) {
    spawn_task(executor_, attempt(start.round, std::move(start.target)));
  }

  void perform(typename Lifecycle::AdoptConnection adopt) {
    connection_ = opened_->connection;
    greeting_ = std::move(opened_->greeting);
    spawn_task(executor_, read(connection_, adopt.round));
  }

  void perform(typename Lifecycle::DiscardConnection) {
    if (opened_) opened_->connection->close(websocket_close_normal);
  }

  // The closing handshake goes on by itself; the reader's report of the end comes too late to count.
  void perform(typename Lifecycle::CloseConnection) {
    if (connection_) std::exchange(connection_, nullptr)->close(websocket_close_normal);
  }

  void perform(typename Lifecycle::ProveConnection) {
    if (connection_) connection_->prove_alive(connection_proof_limit);
  }

  void perform(typename Lifecycle::StartWait wait) {
    wait_round_ = wait.round;
    wait_timer_.expires_after(wait.delay);
  }

  void perform(typename Lifecycle::Connected) { side_.connected(greeting_); }
  void perform(typename Lifecycle::Disconnected) { side_.disconnected(); }
  void perform(typename Lifecycle::Entered entered) { side_.entered(entered.state); }
  void perform(typename Lifecycle::WriteFailure line) { diagnostics_.failure(line.text); }
  void perform(typename Lifecycle::Tell told) { side_.tell(std::move(told.notice)); }

  boost::asio::awaitable<void> attempt(std::uint64_t round, typename Protocol::Target target) {
    LinkAttemptOutcome<Protocol> outcome = co_await side_.attempt(std::move(target));
    // Built outside the co_await expression: see the compiler note in forwarding/obs_command.hpp.
    std::optional<Report> report;
    if (auto* opened = std::get_if<LinkOpened<Protocol>>(&outcome)) {
      report.emplace(Report{typename Lifecycle::AttemptSucceeded{round}, std::move(*opened)});
    } else {
      const auto& failure = std::get<typename Protocol::AttemptFailure>(outcome);
      report.emplace(Report{typename Lifecycle::AttemptFailed{round, Protocol::judge(failure)}, std::nullopt});
    }
    co_await reports_.sender.send(std::move(*report));
  }

  boost::asio::awaitable<void> read(std::shared_ptr<WebSocketConnection> connection, std::uint64_t round) {
    const ReadEnd end = co_await side_.read(connection);
    connection->drop();
    std::optional<Report> report;
    report.emplace(Report{
        typename Lifecycle::ConnectionEnded{round, Protocol::judge(end), end.kind == ReadEnd::Kind::unanswered},
        std::nullopt});
    co_await reports_.sender.send(std::move(*report));
  }

  boost::asio::any_io_executor executor_;
  LinkSide<Protocol>& side_;
  DiagnosticSink& diagnostics_;
  Lifecycle lifecycle_;
  BoundedChannel<Report> reports_;
  std::shared_ptr<ArrivalSignal> arrivals_;
  boost::asio::steady_timer wait_timer_;
  std::optional<std::uint64_t> wait_round_;
  std::atomic<bool> recheck_wanted_ = false;

  std::optional<LinkOpened<Protocol>> opened_;  // from the report being handled
  std::shared_ptr<WebSocketConnection> connection_;
  typename Protocol::Greeting greeting_{};
};

}  // namespace vornix
