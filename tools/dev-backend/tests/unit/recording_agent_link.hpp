#pragma once

#include "agent_link.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vornix::dev_backend::testing {

// An agent connection that keeps what the hub sends it.
class RecordingAgentLink final : public AgentLink {
 public:
  void send_text(std::string text) override { messages.push_back(nlohmann::json::parse(text)); }
  void send_ping() override { ++ping_frames; }
  void close(RelayClose close) override { closes.push_back(close); }

  std::vector<nlohmann::json> messages;
  int ping_frames = 0;
  std::vector<RelayClose> closes;
};

}  // namespace vornix::dev_backend::testing
