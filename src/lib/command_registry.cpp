#include "lib/command_registry.hpp"

#include "lib/commands/settings_commands.hpp"

#include <array>

namespace vornix {

std::span<const CommandDefinition> command_registry() {
  static constexpr std::array commands{
      CommandDefinition{"get_settings", ImmediateCommand{&get_settings}},
      CommandDefinition{"save_settings", ImmediateCommand{&save_settings}},
  };
  return commands;
}

}  // namespace vornix
