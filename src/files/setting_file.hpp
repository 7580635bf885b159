#pragma once

#include "vocabulary/result.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string_view>

namespace vornix {

// A setting with a small JSON file of its own in the data folder, {"<name>": value}: such a
// setting changes by itself, while settings.json keeps its exact form.

// The value the file holds under `name`; nothing when there is no file; the reason when the file
// is there but holds no such member (damaged, not JSON, unreadable).
Result<std::optional<nlohmann::json>> read_setting_file(const std::filesystem::path& file, std::string_view name);

// Replaces the file with {"<name>": value} at once, never half written; false when it could not.
bool write_setting_file(const std::filesystem::path& file, std::string_view name, nlohmann::ordered_json value);

}  // namespace vornix
