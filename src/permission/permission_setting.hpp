#pragma once

#include "files/stored_choice.hpp"
#include "permission/permission_level.hpp"

namespace vornix {

// The file of the level in the data folder: settings.json keeps its exact form.
inline constexpr const char* permission_level_file_name = "permission_level.json";

// {"level": name}. No file means the default, full control. A file that is there but cannot be
// read as a level means watch only: a level the user narrowed must not widen by itself because
// its file was damaged.
extern const ChoiceForm<PermissionLevel> permission_level_form;

// The permission level in force, read by the relay link for every request.
using PermissionSetting = StoredChoice<PermissionLevel>;

}  // namespace vornix
