// What the agent does when the machine wakes from sleep or its network changes, with a private
// system bus where a stand-in for the login manager sends its signal, and the agent's network
// namespace changing under it.

#include "integration/dev_backend_client.hpp"
#include "integration/namespaced_agent.hpp"
#include "support/occurrences.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace vornix {
namespace {

using namespace std::chrono_literals;
using dev_backend::testing::http_call;
using testing::ChildProcess;
using testing::eventually;
using testing::occurrences;
using ::testing::HasSubstr;
using ::testing::Not;

// A system bus of the test's own, which lets anyone own any name.
class PrivateSystemBus {
 public:
  PrivateSystemBus() {
    folder_.write("system.conf", R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=)" + socket().string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    daemon_.emplace("/usr/bin/dbus-daemon",
                    std::vector<std::string>{"--nofork", "--config-file=" + (folder_.path() / "system.conf").string()});
    if (!eventually([this] { return std::filesystem::exists(socket()); })) {
      throw std::runtime_error{"the private system bus did not start: " + daemon_->standard_error()};
    }
  }

  std::string address() const { return "unix:path=" + socket().string(); }

 private:
  std::filesystem::path socket() const { return folder_.path() / "system_bus_socket"; }

  testing::TemporaryFolder folder_;
  std::optional<ChildProcess> daemon_;
};

// Owns the login manager's name on the bus and sends its PrepareForSleep signal, as logind does
// around a suspend.
class StandInLoginManager {
 public:
  explicit StandInLoginManager(const std::string& bus_address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) throw std::runtime_error{"sd_bus_new failed"};
    bus_.reset(bus);
    if (sd_bus_set_address(bus, bus_address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0 || sd_bus_request_name(bus, "org.freedesktop.login1", 0) < 0) {
      throw std::runtime_error{"the stand-in cannot take the login manager's name"};
    }
  }

  void prepare_for_sleep(bool going_to_sleep) {
    sd_bus_emit_signal(bus_.get(), "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                       "b", going_to_sleep ? 1 : 0);
    sd_bus_flush(bus_.get());
  }

 private:
  struct Unref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
  };
  std::unique_ptr<sd_bus, Unref> bus_;
};

class SystemChangesTest : public testing::NamespacedAgentTest {
 protected:
  void SetUp() override {
    NamespacedAgentTest::SetUp();
    // Without IPv6 a link that comes back up brings no new address: only what the test does
    // changes the network.
    ASSERT_EQ(in_agent_namespace("echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6"), "");
    start_agent({{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}});
    ASSERT_EQ(sign_in(), 0) << verbs.back().standard_error();
    ASSERT_TRUE(agent_said("[Relay] connected\n")) << agent_output();
    // While both links are up, a request goes through and is answered.
    expect_a_request_answered();
  }

  // No pings from the backend: nothing but the agent's own check finds out a connection is dead.
  std::vector<std::string> backend_options() const override {
    return {"--host", "0.0.0.0", "--ping-interval", "0", "--state-file", (data_home.path() / "backend.json").string()};
  }

  void expect_a_request_answered() const {
    const auto reply = http_call(backend->port(), "POST", "/control/obs-request",
                                 {{"email", testing::demo_email}, {"requestType", "GetVersion"}});
    EXPECT_EQ(reply.status, 200u) << reply.body.dump();
    EXPECT_EQ(reply.body.value("type", ""), "query_response") << reply.body.dump();
  }

  // Waits for the relay's `count`th connection, and says how long it took.
  bool relay_connected_again(std::size_t count) const {
    const auto from = std::chrono::steady_clock::now();
    // Well below the 30 s of silence before TCP's keep-alive would even begin to ask.
    const bool back = eventually([&] { return occurrences(agent_output(), "[Relay] connected\n") >= count; }, 10s);
    std::printf("relay back after %lld ms\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                         std::chrono::steady_clock::now() - from)
                                                                         .count()));
    return back;
  }

  PrivateSystemBus bus;
  StandInLoginManager login_manager{bus.address()};
};

TEST_F(SystemChangesTest, AfterAWakeUpTheRelayWhoseBackendForgotItIsBackAtOnce) {
  login_manager.prepare_for_sleep(true);
  // Asleep: the network goes, and meanwhile the backend restarts (keeping its sessions) and
  // forgets the connection; its goodbye never reaches the agent.
  ASSERT_EQ(in_agent_namespace("ip link set vx-agent down"), "");
  const auto port = backend->port();
  backend.reset();
  backend.emplace(backend_options(), port);
  ASSERT_EQ(in_agent_namespace("ip link set vx-agent up"), "");
  EXPECT_THAT(agent_output(), Not(HasSubstr("[Relay] disconnected"))) << "nothing is torn down before sleep";

  login_manager.prepare_for_sleep(false);
  EXPECT_TRUE(agent_said("[Agent] the machine woke from sleep; checking both links\n"));
  EXPECT_TRUE(relay_connected_again(2)) << agent_output();
  EXPECT_THAT(agent_output(), Not(HasSubstr("[Agent] the network changed")));
  expect_a_request_answered();
}

TEST_F(SystemChangesTest, OnANewAddressTheRelayProvesItselfAndComesBackFromIt) {
  // Another network: the old address goes, a new one comes, and the backend still holds the
  // connection from the old address, which leads nowhere now.
  ASSERT_EQ(in_agent_namespace("ip addr flush dev vx-agent && ip addr add 10.77.0.3/24 dev vx-agent"), "");
  EXPECT_TRUE(agent_said("[Agent] the network changed; checking both links\n"));
  EXPECT_TRUE(relay_connected_again(2)) << agent_output();
  expect_a_request_answered();
}

}  // namespace
}  // namespace vornix
