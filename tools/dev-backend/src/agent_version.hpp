#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornix::dev_backend {

// A version as the agent sends it in "x-agent-version": numbers separated by dots ("1.0.2").
// Missing trailing numbers count as zero, so 1.2 and 1.2.0 are the same version.
class AgentVersion {
 public:
  static std::optional<AgentVersion> parse(std::string_view text);

  const std::string& text() const { return text_; }

  friend std::strong_ordering operator<=>(const AgentVersion& left, const AgentVersion& right);
  friend bool operator==(const AgentVersion& left, const AgentVersion& right) {
    return (left <=> right) == std::strong_ordering::equal;
  }

 private:
  AgentVersion(std::string text, std::vector<std::uint32_t> numbers);

  std::string text_;
  std::vector<std::uint32_t> numbers_;
};

}  // namespace vornix::dev_backend
