#include "events/event_bus.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vornix {
namespace {

TEST(EventBus, DeliversToListenersOfTheNameAndToThoseOfEveryEvent) {
  EventBus events;
  std::vector<std::string> heard;
  events.listen("obs-status", [&](const EventPayload& payload) { heard.push_back("obs " + payload.dump()); });
  events.listen("relay-status", [&](const EventPayload&) { heard.push_back("relay"); });
  events.listen_to_all([&](std::string_view event, const EventPayload&) {
    heard.push_back("all " + std::string{event});
  });

  events.emit("obs-status", {{"connected", true}});

  EXPECT_EQ(heard, (std::vector<std::string>{R"(obs {"connected":true})", "all obs-status"}));
}

TEST(EventBus, AFailingListenerNeitherReachesTheEmitterNorStopsTheOthers) {
  EventBus events;
  int calls = 0;
  events.listen("e", [](const EventPayload&) { throw std::runtime_error{"page gone"}; });
  events.listen("e", [&](const EventPayload&) { ++calls; });
  events.listen_to_all([](std::string_view, const EventPayload&) { throw std::runtime_error{"x"}; });

  EXPECT_NO_THROW(events.emit("e", nullptr));
  EXPECT_EQ(calls, 1);
}

TEST(EventBus, KeepsThePayloadsMemberOrder) {
  EventBus events;
  std::string heard;
  events.listen_to_all([&](std::string_view, const EventPayload& payload) { heard = payload.dump(); });

  events.emit("settings-updated", {{"obsHost", "h"}, {"accessToken", "t"}});

  EXPECT_EQ(heard, R"({"obsHost":"h","accessToken":"t"})");
}

TEST(EventBus, AListenerMayEmitInTurn) {
  EventBus events;
  std::vector<std::string> heard;
  events.listen("first", [&](const EventPayload&) { events.emit("second", nullptr); });
  events.listen("second", [&](const EventPayload&) { heard.push_back("second"); });

  events.emit("first", nullptr);

  EXPECT_EQ(heard, std::vector<std::string>{"second"});
}

}  // namespace
}  // namespace vornix
