/*
 * Drives numbered request/answer runs over one message socket and times each answered request. The
 * constructor spawns a reader coroutine that passes every received text through the protocol's id
 * parser into the shared State and settles the request it names. Meanwhile run() keeps up to
 * in_flight requests open, counts overdue ones as lost, and sleeps on the wake timer until an
 * answer, a loss deadline or the connection's end cancels it. Both coroutines hold State through
 * shared_ptr, so it outlives the session object while either still runs. Ids carry a per-run
 * prefix, so a late answer from an earlier run does not match the current one.
 */
#include "request_session.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <charconv>

namespace vornix::bench {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

struct RequestSession::State {
  State(std::shared_ptr<MessageSocket> socket_, RequestProtocol protocol_, asio::any_io_executor executor)
      : socket{std::move(socket_)}, protocol{protocol_}, wake{std::move(executor)} {}

  // The request number an answer's id names in the current run, if it names one still open.
  std::optional<std::size_t> open_request(std::string_view id) const {
    // The rest after the prefix must parse completely as a number. With prefix "bench-2-", the id
    // "bench-2-7" gives 7, while "bench-2-7x" fails the end check.
    if (!id.starts_with(prefix)) return std::nullopt;
    id.remove_prefix(prefix.size());
    std::size_t number = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
    // The size check also guards the vectors, which are empty between runs.
    if (error != std::errc{} || end != id.data() + id.size() || number >= sent_at.size()) {
      return std::nullopt;
    }
    // Numbers not yet sent are rejected, and so are numbers already answered or counted lost, so a
    // duplicate answer is never counted twice.
    if (number >= sent || settled[number]) return std::nullopt;
    return number;
  }

  // The caller must pass an open request. Cancelling the timer makes run() look again, so it can
  // send into the freed place.
  void settle(std::size_t number, bool answered, Clock::time_point now) {
    settled[number] = true;
    --outstanding;
    ++settled_count;
    if (answered) {
      last_answered = now;
      result.round_trips.push_back(now - sent_at[number]);
    } else {
      ++result.lost;
    }
    wake.cancel();
  }

  void answer(std::string_view text) {
    const auto now = Clock::now();
    const auto id = protocol.answered_id(text);
    if (!id) return;
    if (const auto number = open_request(*id)) settle(*number, true, now);
  }

  std::shared_ptr<MessageSocket> socket;
  RequestProtocol protocol;
  asio::steady_timer wake;  // the run waits on it; every answer, loss or end cancels it
  bool ended = false;
  std::size_t runs = 0;

  // The current run.
  std::string prefix;
  std::vector<Clock::time_point> sent_at;
  std::vector<bool> settled;
  std::size_t sent = 0;
  std::size_t outstanding = 0;
  std::size_t settled_count = 0;
  // This starts at the run's start, so a run with no answers reports zero elapsed.
  Clock::time_point last_answered;
  RunResult result;
};

// Ends only when receive yields nothing. It then marks the connection ended, so run() stops
// sending and settles what is left.
asio::awaitable<void> RequestSession::read_answers(std::shared_ptr<State> state) {
  for (;;) {
    auto text = co_await state->socket->receive();
    if (!text) break;
    state->answer(*text);
  }
  state->ended = true;
  state->wake.cancel();
}

RequestSession::RequestSession(asio::any_io_executor executor, std::shared_ptr<MessageSocket> socket,
                               RequestProtocol protocol)
    : state_{std::make_shared<State>(std::move(socket), protocol, executor)} {
  asio::co_spawn(std::move(executor), read_answers(state_), asio::detached);
}

// The reader keeps the state, and with it the connection, until the connection ends.
RequestSession::~RequestSession() = default;

asio::awaitable<RunResult> RequestSession::run(RunShape shape) {
  State& state = *state_;
  // Holds State across the co_awaits below, even if the session is destroyed meanwhile.
  const auto keep = state_;
  state.prefix = "bench-" + std::to_string(++state.runs) + "-";
  state.sent_at.assign(shape.requests, Clock::time_point{});
  state.settled.assign(shape.requests, false);
  state.sent = 0;
  state.outstanding = 0;
  state.settled_count = 0;
  state.result = {};
  state.result.round_trips.reserve(shape.requests);
  // Every request below this index is settled, which makes it the scan's starting point for
  // losses.
  std::size_t oldest_open = 0;
  const auto started = Clock::now();
  state.last_answered = started;

  while (state.settled_count < shape.requests && !state.ended) {
    while (state.sent < shape.requests && state.outstanding < shape.in_flight && !state.ended) {
      const std::size_t number = state.sent++;
      ++state.outstanding;
      std::string text = state.protocol.request(state.prefix + std::to_string(number));
      state.sent_at[number] = Clock::now();
      // A failed send stops the sending loop; the request stays open and is settled as lost after
      // the outer loop.
      if (!co_await state.socket->send(std::move(text))) state.ended = true;
    }
    // Requests are sent in order, so the lost ones are the oldest still open.
    const auto now = Clock::now();
    while (oldest_open < state.sent &&
           (state.settled[oldest_open] || now - state.sent_at[oldest_open] > shape.lost_after)) {
      if (!state.settled[oldest_open]) state.settle(oldest_open, false, now);
      ++oldest_open;
    }
    if (state.settled_count == shape.requests || state.ended) break;
    // For example, with lost_after 5 s and the oldest open request sent at t=2 s, the wait ends at
    // t=7 s unless something cancels it first.
    const auto next_loss = oldest_open < state.sent ? state.sent_at[oldest_open] + shape.lost_after
                                                    : now + shape.lost_after;
    state.wake.expires_at(next_loss);
    // With as_tuple, a cancel does not throw; expiry and cancel both just restart the loop.
    co_await state.wake.async_wait(asio::as_tuple(asio::use_awaitable));
  }

  if (state.ended) {
    // What the closed connection still owed, sent or not, is lost.
    const auto now = Clock::now();
    for (std::size_t number = 0; number < state.sent; ++number) {
      if (!state.settled[number]) state.settle(number, false, now);
    }
    // Requests never sent also count as lost: with 100 requests and 60 sent, 40 more are added
    // here.
    state.result.lost += shape.requests - state.sent;
  }
  state.result.elapsed = state.last_answered - started;
  // Answers that come after the run belong to none of its requests.
  state.sent_at.clear();
  state.settled.clear();
  co_return std::move(state.result);
}

}  // namespace vornix::bench
