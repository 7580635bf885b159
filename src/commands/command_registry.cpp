#include "commands/command_registry.hpp"

#include "commands/activity_commands.hpp"
#include "commands/obs_commands.hpp"
#include "commands/session_commands.hpp"
#include "commands/settings_commands.hpp"
#include "commands/status_commands.hpp"
#include "commands/window_commands.hpp"

#include <array>

namespace vornix {

std::span<const CommandDefinition> command_registry() {
  static constexpr std::array commands{
      CommandDefinition{"get_settings", ImmediateCommand{&get_settings}},
      CommandDefinition{"save_settings", ImmediateCommand{&save_settings}},
      CommandDefinition{"change_settings", ImmediateCommand{&change_settings}},
      CommandDefinition{"find_obs_settings", ImmediateCommand{&find_obs_settings}},
      CommandDefinition{"get_status", ImmediateCommand{&get_status}},
      CommandDefinition{"get_credential_store_status", ImmediateCommand{&get_credential_store_status}},
      CommandDefinition{"login", AsyncCommand{&login}},
      CommandDefinition{"refresh_session", AsyncCommand{&refresh_session}},
      CommandDefinition{"logout", AsyncCommand{&logout}},
      CommandDefinition{"connect_obs", AsyncCommand{&connect_obs}},
      CommandDefinition{"disconnect_obs", AsyncCommand{&disconnect_obs}},
      CommandDefinition{"disconnect_all", AsyncCommand{&disconnect_all}},
      CommandDefinition{"resize_window", AsyncCommand{&resize_window}},
      CommandDefinition{"minimize_window", AsyncCommand{&minimize_window}},
      CommandDefinition{"get_activity", ImmediateCommand{&get_activity}},
      CommandDefinition{"get_permission_level", ImmediateCommand{&get_permission_level}},
      CommandDefinition{"set_permission_level", ImmediateCommand{&set_permission_level}},
      CommandDefinition{"get_stream_notifications", ImmediateCommand{&get_stream_notifications}},
      CommandDefinition{"set_stream_notifications", ImmediateCommand{&set_stream_notifications}},
  };
  return commands;
}

}  // namespace vornix
