#include "permission/permission_level.hpp"

namespace vornix {

namespace {

struct NamedLevel {
  PermissionLevel level;
  std::string_view name;
};

constexpr NamedLevel named_levels[] = {
    {PermissionLevel::full_control, "full_control"},
    {PermissionLevel::stream_control, "stream_control"},
    {PermissionLevel::watch_only, "watch_only"},
};

}  // namespace

std::string_view permission_level_name(PermissionLevel level) {
  for (const auto& named : named_levels) {
    if (named.level == level) return named.name;
  }
  return {};
}

std::optional<PermissionLevel> permission_level_named(std::string_view name) {
  for (const auto& named : named_levels) {
    if (named.name == name) return named.level;
  }
  return std::nullopt;
}

bool permits(PermissionLevel level, std::optional<RequestReach> reach) {
  switch (level) {
    case PermissionLevel::full_control: return true;
    case PermissionLevel::stream_control: return reach == RequestReach::read || reach == RequestReach::show;
    case PermissionLevel::watch_only: return reach == RequestReach::read;
  }
  return false;
}

}  // namespace vornix
