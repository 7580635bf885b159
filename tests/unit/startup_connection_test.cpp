#include "core/startup_connection.hpp"

#include "support/case_names.hpp"
#include "support/run_coroutine.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <variant>
#include <vector>

namespace vornix {
namespace {

template <class T>
std::vector<T> drain(boost::asio::io_context& io, ChannelReceiver<T>& receiver, std::size_t count) {
  return testing::run_coroutine(io, [&]() -> boost::asio::awaitable<std::vector<T>> {
    std::vector<T> received;
    while (received.size() < count) received.push_back(*co_await receiver.receive());
    co_return received;
  }());
}

struct StartupCase {
  const char* name;
  std::string access_token;
  std::string obs_password;
  bool relay_asked;
  bool obs_asked;
};

class StartupConnectionTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupConnectionTest, AsksTheLinksTheStoredSettingsAllow) {
  boost::asio::io_context io;
  auto relay = make_bounded_channel<RelayCommand>(io.get_executor());
  auto obs = make_bounded_channel<ObsCommand>(io.get_executor());
  AgentSettings stored;
  stored.obs_host = "studio.lan";
  stored.obs_port = 4460;
  stored.obs_password = GetParam().obs_password;
  stored.vornix_backend_url = "wss://backend.example";
  stored.access_token = GetParam().access_token;
  stored.api_key = "deployment-key";

  testing::run_coroutine(io, connect_at_startup(stored, relay.sender, obs.sender));

  // The task has ended: whatever it sent is buffered, and the sends ran relay first.
  std::vector<RelayCommand> relay_expected;
  if (GetParam().relay_asked) {
    relay_expected.push_back(
        relay_command::Connect{"wss://backend.example", GetParam().access_token, "deployment-key"});
  }
  std::vector<ObsCommand> obs_expected;
  if (GetParam().obs_asked) {
    obs_expected.push_back(obs_command::Connect{"studio.lan", 4460, GetParam().obs_password});
  }
  EXPECT_EQ(drain(io, relay.receiver, relay_expected.size()), relay_expected);
  EXPECT_EQ(drain(io, obs.receiver, obs_expected.size()), obs_expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupConnectionTest,
                         ::testing::Values(StartupCase{"nothing_stored", "", "", false, false},
                                           StartupCase{"session_only", "token", "", true, false},
                                           StartupCase{"obs_password_only", "", "pw", false, true},
                                           StartupCase{"both", "token", "pw", true, true}),
                         [](const auto& test) { return std::string{test.param.name}; });

TEST(StartupConnection, EndsEvenWhenTheLinksHaveGone) {
  boost::asio::io_context io;
  auto relay = make_bounded_channel<RelayCommand>(io.get_executor());
  auto obs = make_bounded_channel<ObsCommand>(io.get_executor());
  { auto gone = std::move(relay.receiver); }
  { auto gone = std::move(obs.receiver); }
  AgentSettings stored;
  stored.access_token = "token";
  stored.obs_password = "pw";

  EXPECT_NO_THROW(testing::run_coroutine(io, connect_at_startup(stored, relay.sender, obs.sender)));
}

}  // namespace
}  // namespace vornix
