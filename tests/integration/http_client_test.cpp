// The HTTP client's lifetime and limits against a scripted server on the loopback.

#include "backend/http_client.hpp"

#include "support/child_process.hpp"
#include "support/run_coroutine.hpp"
#include "support/scripted_http_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::ScriptedReply;

TEST(HttpClientTest, DestroyingItAbandonsTheExchangesInFlight) {
  // The reply never comes and the time limit is far away: only abandoning ends the exchange.
  testing::ScriptedHttpServer server;
  // The only scripted reply is held until released, so the server takes the request and never
  // answers it on its own.
  server.reply({200, "{}", {}, ScriptedReply::Shape::held_until_released});
  boost::asio::io_context io;
  // An hour as the time limit means a timeout cannot be what ends the exchange while the test
  // runs.
  auto http = std::make_unique<HttpClient>(std::chrono::hours{1});
  // Stays empty unless the coroutine resumes after post, with either a response or an error.
  std::optional<Result<HttpResponse>> outcome;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
        outcome = co_await http->post(std::move(request));
      },
      boost::asio::detached);
  // Polls the context until the server has recorded the request, so the client is destroyed while
  // the exchange is in flight.
  ASSERT_TRUE(eventually([&] {
    io.poll();
    return !server.requests().empty();
  }));

  std::atomic<bool> destroyed{false};
  // The client is destroyed on another thread. If the destructor waits for the held exchange, the
  // test sees it hang and can release the server instead of deadlocking itself.
  std::thread destroyer{[&] {
    http.reset();
    destroyed = true;
  }};
  const bool abandoned = eventually([&] { return destroyed.load(); });
  if (!abandoned) server.release();  // lets the destroyer finish after all
  destroyer.join();

  EXPECT_TRUE(abandoned);
  // Runs the handlers left over once the client is gone; the abandoned coroutine gets its outcome
  // here.
  io.run();
  ASSERT_TRUE(outcome.has_value()) << "the coroutine was resumed";
  // The abandoned exchange ends in an error, not a response.
  EXPECT_FALSE(*outcome);
}

// Members are built in declaration order: server, then io, then the client with a 30-second limit.
class HttpClientLimitsTest : public ::testing::Test {
 protected:
  HttpRequest get(std::string path) const {
    HttpRequest request;
    request.method = "GET";
    request.url = "http://127.0.0.1:" + std::to_string(server.port()) + path;
    return request;
  }

  testing::ScriptedHttpServer server;
  boost::asio::io_context io;
  HttpClient http{std::chrono::seconds{30}};
};

TEST_F(HttpClientLimitsTest, ReadsABodyUpToTheLimitAndFailsTheExchangeBeyondIt) {
  // A body of exactly http_response_body_limit bytes; the second reply is one byte longer.
  const std::string at_limit(http_response_body_limit, 'x');
  server.reply({200, at_limit});
  server.reply({200, at_limit + "x"});

  // The exchanges run one after the other, so the first has finished before the second starts.
  const auto whole = testing::run_coroutine(io, http.send(get("/at-limit")), std::chrono::seconds{30});
  const auto over = testing::run_coroutine(io, http.send(get("/over")), std::chrono::seconds{30});

  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(whole->body.size(), at_limit.size());
  ASSERT_FALSE(over);
  // The error names the request's URL and the limit, here 4 MiB.
  EXPECT_EQ(over.error(), "error sending request to " + get("/over").url + ": response body larger than 4 MiB");
}

TEST_F(HttpClientLimitsTest, RunsAtMostTheLimitOfExchangesAtOnceAndTheRestWaitForAFreeOne) {
  // Two more than the limit, so two exchanges must wait.
  const std::size_t exchanges = http_exchange_limit + 2;
  std::vector<std::optional<Result<HttpResponse>>> outcomes(exchanges);
  for (std::size_t index = 0; index < exchanges; ++index) {
    // Every reply is held, so none of the first exchanges can finish and free a place before the
    // release.
    server.reply({200, "{}", {}, ScriptedReply::Shape::held_until_released});
    boost::asio::co_spawn(
        io, [&, index]() -> boost::asio::awaitable<void> { outcomes[index] = co_await http.send(get("/")); },
        boost::asio::detached);
  }
  // restart clears any stopped state left by an earlier poll, so each poll can run ready handlers
  // again.
  const auto poll_until = [this](auto condition) {
    return eventually([&] {
      io.restart();
      io.poll();
      return condition();
    });
  };

  // Waits until as many requests as the limit allows have reached the server.
  ASSERT_TRUE(poll_until([&] { return server.requests().size() >= http_exchange_limit; }));
  // A moment for any exchange beyond the limit to show up; none may.
  std::this_thread::sleep_for(200ms);
  // Exactly the limit: the two extra exchanges are still waiting inside the client.
  EXPECT_EQ(server.requests().size(), http_exchange_limit);

  // Letting the held replies go lets running exchanges finish, and each one that finishes frees a
  // place for a waiting one.
  server.release();
  ASSERT_TRUE(poll_until([&] { return std::ranges::all_of(outcomes, [](const auto& o) { return o.has_value(); }); }));
  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(*outcome) << outcome->error();
    EXPECT_EQ((*outcome)->status, 200);
  }
  // Every exchange reached the server in the end, the last two only after places were freed.
  EXPECT_EQ(server.requests().size(), exchanges);
}

}  // namespace
}  // namespace vornix
