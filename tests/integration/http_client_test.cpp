// The HTTP client's lifetime against a scripted server on the loopback.

#include "lib/http_client.hpp"

#include "support/child_process.hpp"
#include "support/scripted_http_server.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::ScriptedReply;

TEST(HttpClientTest, DestroyingItAbandonsTheExchangesInFlight) {
  // The reply never comes and the time limit is far away: only abandoning ends the exchange.
  testing::ScriptedHttpServer server;
  server.reply({200, "{}", {}, ScriptedReply::Shape::held_until_released});
  boost::asio::io_context io;
  auto http = std::make_unique<HttpClient>(std::chrono::hours{1});
  std::optional<Result<HttpResponse>> outcome;
  boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<void> {
        HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/";
        outcome = co_await http->post(std::move(request));
      },
      boost::asio::detached);
  ASSERT_TRUE(eventually([&] {
    io.poll();
    return !server.requests().empty();
  }));

  std::atomic<bool> destroyed{false};
  std::thread destroyer{[&] {
    http.reset();
    destroyed = true;
  }};
  const bool abandoned = eventually([&] { return destroyed.load(); });
  if (!abandoned) server.release();  // lets the destroyer finish after all
  destroyer.join();

  EXPECT_TRUE(abandoned);
  io.run();
  ASSERT_TRUE(outcome.has_value()) << "the coroutine was resumed";
  EXPECT_FALSE(*outcome);
}

}  // namespace
}  // namespace vornix
