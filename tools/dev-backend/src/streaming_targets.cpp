/*
 * Validates and keeps each owner's streaming targets in memory, keyed by owner id, with at most
 * one target per platform and at most target_limit per owner. add checks the request field by
 * field and answers the first failure; remove and list work on the same per-owner vectors.
 */
#include "streaming_targets.hpp"

#include "json_text.hpp"
#include "text_case.hpp"

#include "vocabulary/random_uuid.hpp"

#include <algorithm>

namespace vornix::dev_backend {

namespace {

bool is_blank(std::string_view text) {
  // Empty text counts as blank, since find_first_not_of then finds nothing.
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool is_rtmp_address(std::string_view text) {
  const std::string lowered = lower_case(text);
  return lowered.starts_with("rtmp://") || lowered.starts_with("rtmps://");
}

}  // namespace

nlohmann::json streaming_target_json(const StreamingTarget& target) {
  return {{"uuid", target.uuid},
          {"name", target.name},
          {"stream_key", target.stream_key},
          {"custom_base_url", target.custom_base_url}};
}

Result<StreamingTarget> StreamingTargets::add(const std::string& owner_id,
                                              const nlohmann::json& request) {
  const auto platform = string_member(request, "streaming_platform");
  if (!platform) return failure<StreamingTarget>("streaming_platform is required");
  // The platform is stored lower-cased, so input in any case matches `platforms` and the later
  // duplicate check.
  const std::string name = lower_case(*platform);
  if (std::find(platforms.begin(), platforms.end(), name) == platforms.end()) {
    return failure<StreamingTarget>("Unsupported streaming platform: " + *platform);
  }
  const auto stream_key = string_member(request, "stream_key");
  if (!stream_key || is_blank(*stream_key)) {
    return failure<StreamingTarget>("A stream key is required");
  }
  // An empty custom_base_url means none and is stored as an empty string.
  const auto custom_base_url = string_member(request, "custom_base_url").value_or("");
  if (!custom_base_url.empty() && !is_rtmp_address(custom_base_url)) {
    return failure<StreamingTarget>("custom_base_url must be an rtmp:// or rtmps:// address");
  }

  // operator[] creates an empty list for a new owner, even when add then fails.
  auto& targets = targets_by_owner_[owner_id];
  const bool platform_taken = std::any_of(targets.begin(), targets.end(),
                                          [&](const auto& target) { return target.name == name; });
  // The duplicate check comes first, so a full list that already has this platform reports the
  // duplicate.
  if (platform_taken) {
    return failure<StreamingTarget>("A streaming target for " + name + " already exists");
  }
  if (targets.size() >= target_limit) {
    return failure<StreamingTarget>("At most " + std::to_string(target_limit) +
                                    " streaming targets are allowed");
  }
  return targets.emplace_back(StreamingTarget{random_uuid(), name, *stream_key, custom_base_url});
}

bool StreamingTargets::remove(const std::string& owner_id, const std::string& uuid) {
  // Removing for an unknown owner leaves an empty entry and answers false.
  auto& targets = targets_by_owner_[owner_id];
  return std::erase_if(targets, [&](const auto& target) { return target.uuid == uuid; }) > 0;
}

std::vector<StreamingTarget> StreamingTargets::list(const std::string& owner_id) const {
  const auto found = targets_by_owner_.find(owner_id);
  return found == targets_by_owner_.end() ? std::vector<StreamingTarget>{} : found->second;
}

}  // namespace vornix::dev_backend
