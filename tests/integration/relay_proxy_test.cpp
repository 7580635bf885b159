// The agent behind a real HTTP proxy (tinyproxy) on 10.77.0.2, the network's side. The backend
// listens on every address of the test's namespace, 10.77.1.1 among them, to which the agent's
// namespace has no route: from there the backend is reachable only through the proxy.

#include "integration/dev_backend_client.hpp"
#include "integration/namespaced_agent.hpp"
#include "integration/throwaway_secret.hpp"
#include "support/running_tinyproxy.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using dev_backend::testing::http_call;
using testing::network_address;
using testing::RunningTinyproxy;
using ::testing::HasSubstr;
using ::testing::Not;

const std::string backend_address = "10.77.1.1";
constexpr std::uint16_t proxy_port = 8888;
const std::string proxy_at = network_address + ":" + std::to_string(proxy_port);

class RelayProxyTest : public testing::NamespacedAgentTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(testing::run_script("ip addr replace " + backend_address + "/32 dev lo"), "");
    NamespacedAgentTest::SetUp();
  }

  std::string backend_host() const override { return backend_address; }
  std::string backend_at() const { return backend_address + ":" + std::to_string(backend->port()); }
};

TEST_F(RelayProxyTest, SignsInAndRelaysThroughTheProxyTheEnvironmentNames) {
  RunningTinyproxy proxy{network_address, proxy_port};
  ASSERT_TRUE(proxy.ready());
  start_agent({{"http_proxy", "http://" + proxy_at}});

  ASSERT_EQ(sign_in(), 0) << verbs.back().standard_error();
  ASSERT_TRUE(agent_said("[Relay] going through the proxy at " + proxy_at + "\n"));
  ASSERT_TRUE(agent_said("[Relay] connected\n")) << agent_output();
  EXPECT_THAT(run_verb({"status"}).standard_output(),
              HasSubstr("relay:   connected through the proxy at " + proxy_at + "\n"));

  // A request of the backend's reaches the agent through the tunnel, and its answer comes back.
  const auto reply = http_call(backend->port(), "POST", "/control/obs-request",
                               {{"email", testing::demo_email}, {"requestType", "GetVersion"}});
  EXPECT_EQ(reply.status, 200u) << reply.body.dump();
  EXPECT_TRUE(agent_said("GetVersion"));

  const std::string requests = proxy.log();
  EXPECT_THAT(requests, HasSubstr("POST http://" + backend_at() + "/user/auth/login HTTP/1.1"));
  EXPECT_THAT(requests, HasSubstr("CONNECT " + backend_at() + " HTTP/1.1"));
}

TEST_F(RelayProxyTest, AuthenticatesToTheProxyAndSaysSoWhenTheProxyRefusesTheTunnel) {
  const std::string password = testing::throwaway_secret();
  std::optional<RunningTinyproxy> proxy{std::in_place, network_address, proxy_port, "streamer " + password};
  ASSERT_TRUE(proxy->ready());
  start_agent({{"http_proxy", "http://streamer:" + password + "@" + proxy_at}});
  ASSERT_EQ(sign_in(), 0) << verbs.back().standard_error();
  ASSERT_TRUE(agent_said("[Relay] connected\n")) << agent_output();

  // The proxy's password changes under the agent: the tunnel goes, and the next is refused
  // (tinyproxy answers a wrong password 401, where a missing one gets 407).
  proxy.reset();
  proxy.emplace(network_address, proxy_port, "streamer " + testing::throwaway_secret());
  ASSERT_TRUE(proxy->ready());
  EXPECT_TRUE(agent_said("[Relay] the proxy at " + proxy_at + " refused the tunnel: 401 Unauthorized\n"))
      << agent_output();
  EXPECT_THAT(run_verb({"status"}).standard_output(), HasSubstr("relay:   not connected"));
  expect_no_output_holds(password);
}

TEST_F(RelayProxyTest, ReachesTheHostsNoProxyNamesDirectly) {
  RunningTinyproxy proxy{network_address, proxy_port};
  ASSERT_TRUE(proxy.ready());
  start_agent({{"http_proxy", "http://" + proxy_at}, {"no_proxy", "example.org," + backend_address}});

  // Directly, the backend cannot be reached from the agent's namespace at all.
  EXPECT_NE(sign_in(), 0);
  EXPECT_THAT(verbs.back().standard_error(), HasSubstr("Failed to connect to " + backend_address));
  EXPECT_THAT(proxy.log(), Not(HasSubstr(backend_address)));
}

}  // namespace
}  // namespace vornix
