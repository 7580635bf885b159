#include "permission/permission_setting.hpp"

#include "common/atomic_file.hpp"
#include "common/strict_json.hpp"
#include "common/whole_file.hpp"

#include <optional>
#include <string>

namespace vornix {

namespace {

// What the file says, or nothing when it cannot be read as a level.
std::optional<PermissionLevel> level_in(const std::filesystem::path& file) {
  const auto text = read_whole_file(file);
  if (!text) return std::nullopt;
  const auto value = parse_strict_json(*text);
  if (!value || !value->is_object()) return std::nullopt;
  const auto level = value->find("level");
  if (level == value->end() || !level->is_string()) return std::nullopt;
  return permission_level_named(level->get<std::string>());
}

PermissionLevel level_at_start(const std::filesystem::path& file, DiagnosticSink& diagnostics) {
  std::error_code error;
  if (!std::filesystem::exists(file, error) && !error) return PermissionLevel::full_control;
  if (const auto level = level_in(file)) return *level;
  diagnostics.failure("[Permission] " + file.string() +
                      " cannot be read as a permission level; only reads go to OBS until a level is chosen");
  return PermissionLevel::watch_only;
}

}  // namespace

PermissionSetting::PermissionSetting(std::filesystem::path file, DiagnosticSink& diagnostics)
    : file_{std::move(file)}, level_{level_at_start(file_, diagnostics)} {}

bool PermissionSetting::change(PermissionLevel level) {
  std::scoped_lock lock{saving_};
  level_.store(level, std::memory_order_relaxed);
  const nlohmann::ordered_json content{{"level", permission_level_name(level)}};
  return replace_file_atomically(file_, content.dump(2) + "\n");
}

}  // namespace vornix
