#pragma once

#include "vocabulary/result.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vornix::dev_backend {

struct StreamingTarget {
  std::string uuid;
  std::string name;  // the platform, in lower case
  std::string stream_key;
  std::string custom_base_url;  // empty: the platform's own ingest address
};

nlohmann::json streaming_target_json(const StreamingTarget& target);

// Per owner, where the owner streams to: at most one target per platform and at most
// `target_limit` in all.
class StreamingTargets {
 public:
  static constexpr std::size_t target_limit = 3;
  // More platforms than the limit, so the limit is a rule of its own.
  static constexpr std::array<std::string_view, 7> platforms = {
      "kick", "twitch", "youtube", "facebook", "instagram", "tiktok", "x"};

  // Adds the target described by a request body {"streaming_platform", "stream_key",
  // "custom_base_url"}, or answers why it is refused, in words fit for the user.
  Result<StreamingTarget> add(const std::string& owner_id, const nlohmann::json& request);

  // Answers whether the owner had a target with that uuid.
  bool remove(const std::string& owner_id, const std::string& uuid);

  std::vector<StreamingTarget> list(const std::string& owner_id) const;

 private:
  std::map<std::string, std::vector<StreamingTarget>> targets_by_owner_;
};

}  // namespace vornix::dev_backend
