/*
 * Each session runs a coroutine on the socket's executor that reads newline-ended calls and routes
 * them. Commands, fetches and controls other than attach go to the shared LocalCalls with a reply
 * closure. Refusals, malformed lines and attach are answered here. Every outgoing line passes
 * through queue, which keeps a FIFO and a byte count and runs one async_write at a time. end is
 * the single teardown path, and ended_once_ makes later ends and queued lines do nothing.
 */
#include "ipc/local_session.hpp"

#include "async/spawn_task.hpp"
#include "ipc/core_message.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <utility>

namespace vornix::ipc {

namespace {

namespace asio = boost::asio;

// A client that stops reading is let go before what it owes grows without bound.
constexpr std::size_t outgoing_limit = 16 * 1024 * 1024;

Result<nlohmann::ordered_json> refused(std::string error) {
  return failure<nlohmann::ordered_json>(std::move(error));
}

}  // namespace

LocalSession::LocalSession(Socket socket, LocalCalls& calls, Ended ended)
    : socket_{std::move(socket)}, calls_{calls}, ended_{std::move(ended)} {}

void LocalSession::start() {
  asio::co_spawn(socket_.get_executor(), [self = shared_from_this()] { return self->read_calls(); },
                 [](std::exception_ptr) {});
}

asio::awaitable<void> LocalSession::read_calls() {
  std::string buffer;
  for (;;) {
    // A line with no '\n' within client_message_limit + 1 bytes yields not_found. size counts the
    // '\n', and the buffer may already hold bytes of the next line.
    const auto [error, size] = co_await asio::async_read_until(
        socket_, asio::dynamic_buffer(buffer, client_message_limit + 1), '\n', asio::as_tuple(asio::use_awaitable));
    // This returns without end() so the socket stays open for the refusal; write_next ends the
    // session once it is written.
    if (error == asio::error::not_found) {
      close_when_written_ = true;
      queue(answer_line(std::nullopt, refused("a message may be at most 1 MiB")));
      co_return;
    }
    if (error) break;
    handle(std::string_view{buffer.data(), size - 1});
    // Only the consumed line is erased; bytes read past the delimiter start the next round.
    buffer.erase(0, size);
  }
  end();
}

void LocalSession::handle(std::string_view line) {
  auto message = parse_client_message(line);
  if (!message) {
    queue(answer_line(std::nullopt, refused(message.error())));
    return;
  }
  if (auto* call = std::get_if<CommandCall>(&*message)) {
    calls_.command(*call, reply_to(call->id));
  } else if (auto* fetch = std::get_if<FetchCall>(&*message)) {
    calls_.fetch(*fetch, reply_to(fetch->id));
  } else if (auto* refusal = std::get_if<RefusedCall>(&*message)) {
    queue(answer_line(refusal->id, refused(std::move(refusal->error))));
  } else {
    const auto& control = std::get<ControlCall>(*message);
    // Attach stays here because the session must record its role for send_to filtering and for the
    // detached call at end.
    if (control.name == "attach") {
      attach(control);
    } else {
      calls_.control(control, reply_to(control.id));
    }
  }
}

void LocalSession::attach(const ControlCall& call) {
  const auto role = call.message.find("role");
  const auto named = role != call.message.end() && role->is_string()
                         ? client_role_named(role->get<std::string>())
                         : std::nullopt;
  if (!named) {
    queue(answer_line(call.id, refused("\"role\" must be \"tray\" or \"window\"")));
    return;
  }
  if (role_ != ClientRole::none) {
    queue(answer_line(call.id, refused("already attached")));
    return;
  }
  role_ = *named;
  // The answer is queued before the hook runs, so it precedes any line the hook queues.
  queue(answer_line(call.id, success(nlohmann::ordered_json{})));
  calls_.attached(role_);
}

LocalCalls::Reply LocalSession::reply_to(std::uint64_t id) {
  // A weak pointer lets a late reply to an ended, dropped session do nothing instead of keeping it
  // alive.
  return [session = weak_from_this(), id](Result<nlohmann::ordered_json> result) {
    if (const auto self = session.lock()) self->send(answer_line(id, result));
  };
}

void LocalSession::send(std::string line) {
  asio::dispatch(socket_.get_executor(), [self = shared_from_this(), line = std::move(line)]() mutable {
    self->queue(std::move(line));
  });
}

void LocalSession::queue(std::string line) {
  if (ended_once_) return;
  // This counts bytes queued but not fully written, including the one in flight. With 16 MiB
  // pending, one more byte ends the session.
  outgoing_bytes_ += line.size();
  if (outgoing_bytes_ > outgoing_limit) {
    end();
    return;
  }
  outgoing_.push_back(std::move(line));
  if (!writing_) write_next();
}

void LocalSession::write_next() {
  if (outgoing_.empty()) {
    writing_ = false;
    if (close_when_written_) end();
    return;
  }
  writing_ = true;
  asio::async_write(socket_, asio::buffer(outgoing_.front()),
                    [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                      // The front is popped only now because the write's buffer points into it.
                      // Deque appends leave it in place.
                      self->outgoing_bytes_ -= self->outgoing_.front().size();
                      self->outgoing_.pop_front();
                      if (error) {
                        self->end();
                        return;
                      }
                      self->write_next();
                    });
}

void LocalSession::close() {
  asio::dispatch(socket_.get_executor(), [self = shared_from_this()] { self->end(); });
}

void LocalSession::end() {
  if (ended_once_) return;
  ended_once_ = true;
  boost::system::error_code ignored;
  // Closing cancels the pending read, so read_calls breaks out and its end() returns at once.
  socket_.shutdown(Socket::shutdown_both, ignored);
  socket_.close(ignored);
  if (role_ != ClientRole::none) calls_.detached(role_);
  // This is kept last: the server's callback drops its reference, possibly the last one, so no
  // member is used afterwards.
  ended_(*this);
}

}  // namespace vornix::ipc
