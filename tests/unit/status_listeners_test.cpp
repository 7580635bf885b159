#include "state/status_listeners.hpp"

#include "support/case_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornix {
namespace {

struct PayloadCase {
  const char* name;
  EventPayload payload;
  bool connected;
};

class ConnectedStateTest : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(ConnectedStateTest, IsTrueOnlyForTheLiteralTrue) {
  EXPECT_EQ(connected_state(GetParam().payload), GetParam().connected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectedStateTest,
    ::testing::Values(PayloadCase{"true", {{"connected", true}}, true},
                      PayloadCase{"false", {{"connected", false}}, false},
                      PayloadCase{"text_true", {{"connected", "true"}}, false},
                      PayloadCase{"one", {{"connected", 1}}, false},
                      PayloadCase{"missing", {{"other", true}}, false},
                      PayloadCase{"not_an_object", EventPayload::array({true}), false},
                      PayloadCase{"null", nullptr, false}),
    [](const auto& test) { return std::string{test.param.name}; });

class StatusListenersTest : public ::testing::Test {
 protected:
  StatusListenersTest() {
    register_status_listeners(events, status);
    events.listen("status-update", [this](const EventPayload& payload) { updates.push_back(payload.dump()); });
  }

  static EventPayload connected(bool state) { return {{"connected", state}}; }

  LinkStatus status;
  EventBus events;
  std::vector<std::string> updates;
};

TEST_F(StatusListenersTest, ReportsBothStatesOnEveryEvent) {
  events.emit("obs-status", connected(true));
  events.emit("relay-status", connected(true));
  events.emit("relay-status", connected(true));
  events.emit("obs-status", {{"connected", "true"}});
  events.emit("relay-status", connected(false));

  EXPECT_EQ(updates, (std::vector<std::string>{
                         R"({"obsConnected":true,"relayConnected":false})",
                         R"({"obsConnected":true,"relayConnected":true})",
                         R"({"obsConnected":true,"relayConnected":true})",
                         R"({"obsConnected":false,"relayConnected":true})",
                         R"({"obsConnected":false,"relayConnected":false})",
                     }));
}

TEST_F(StatusListenersTest, KeepTheLatestStateForAPageThatAsksLater) {
  EXPECT_EQ(status.snapshot().dump(),
            R"({"obsConnected":false,"obsState":{"host":"","port":0,"state":"idle"},"relayConnected":false})");
  events.emit("relay-status", connected(true));
  events.emit("obs-state", {{"host", "10.0.0.2"}, {"port", 4455}, {"state", "retrying"}});
  events.emit("obs-state", {{"host", "10.0.0.2"}, {"port", 4455}, {"state", "connected"}});
  events.emit("obs-status", connected(true));

  EXPECT_EQ(status.snapshot().dump(),
            R"({"obsConnected":true,"obsState":{"host":"10.0.0.2","port":4455,"state":"connected"},)"
            R"("relayConnected":true})");
}

TEST_F(StatusListenersTest, NameTheRelaysProxyOnlyWhileConnectedThroughIt) {
  events.emit("relay-status", {{"connected", true}, {"proxy", "10.77.0.2:8888"}});
  const auto snapshot_through_proxy = status.snapshot().dump();
  events.emit("relay-status", {{"connected", false}, {"proxy", "10.77.0.2:8888"}});
  events.emit("relay-status", {{"connected", true}, {"proxy", 8888}});

  EXPECT_EQ(updates, (std::vector<std::string>{
                         R"({"obsConnected":false,"relayConnected":true,"relayProxy":"10.77.0.2:8888"})",
                         R"({"obsConnected":false,"relayConnected":false})",
                         R"({"obsConnected":false,"relayConnected":true})",
                     }));
  EXPECT_EQ(snapshot_through_proxy,
            R"({"obsConnected":false,"obsState":{"host":"","port":0,"state":"idle"},"relayConnected":true,)"
            R"("relayProxy":"10.77.0.2:8888"})");
}

}  // namespace
}  // namespace vornix
