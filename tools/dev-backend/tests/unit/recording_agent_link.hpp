#pragma once

#include "agent_link.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornix::dev_backend::testing {

// An agent connection that keeps what the hub sends it.
class RecordingAgentLink final : public AgentLink {
 public:
  void send_text(std::string text) override {
    messages.push_back(nlohmann::json::parse(text));
    texts.push_back(std::move(text));
  }
  void send_ping() override { ++ping_frames; }
  void close(RelayClose close) override { closes.push_back(close); }
  void drop() override { ++drops; }

  std::vector<nlohmann::json> messages;
  std::vector<std::string> texts;  // the same messages as sent, byte for byte
  int ping_frames = 0;
  std::vector<RelayClose> closes;
  int drops = 0;
};

}  // namespace vornix::dev_backend::testing
