#include "permission/permission_setting.hpp"

#include <string>

namespace vornix {

const ChoiceForm<PermissionLevel> permission_level_form{
    .member = "level",
    .encode = [](PermissionLevel level) { return nlohmann::ordered_json(permission_level_name(level)); },
    .decode = [](const nlohmann::json& value) -> std::optional<PermissionLevel> {
      if (!value.is_string()) return std::nullopt;
      return permission_level_named(value.get<std::string>());
    },
    .without_file = PermissionLevel::full_control,
    .when_unreadable = PermissionLevel::watch_only,
    .diagnostic_tag = "[Permission]",
    .unreadable_means = " cannot be read as a permission level; only reads go to OBS until a level is chosen",
};

}  // namespace vornix
