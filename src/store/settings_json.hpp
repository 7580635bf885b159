#pragma once

#include "vocabulary/result.hpp"
#include "store/agent_settings.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace vornix {

// The JSON forms of AgentSettings. Every form has the seven keys obsHost, obsPort, obsPassword,
// vornixBackendUrl, accessToken, refreshToken, launchOnStartup in that order; api_key is never
// part of one.

// Compact, with the secrets' real values: what the pages read.
nlohmann::ordered_json settings_to_json(const AgentSettings& settings);

// The content of settings.json: two-space indentation, secrets as empty strings, no final newline.
std::string settings_file_text(const AgentSettings& settings);

// Reads a record strictly: keys match exactly, unknown keys are skipped, every key but
// refreshToken is required, strings must be strings, obsPort an integer from 0 to 65535 and
// launchOnStartup a boolean. Repeated keys are the parser's to reject. api_key stays empty.
Result<AgentSettings> settings_from_json(const nlohmann::json& value);

// `settings` with the fields that `changes` names replaced, read by the same rules as
// settings_from_json except that every key may be left out. api_key is kept.
Result<AgentSettings> settings_with_changes(AgentSettings settings, const nlohmann::json& changes);

}  // namespace vornix
