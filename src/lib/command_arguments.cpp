/*
 * Holds one call's command name and argument object, and phrases argument errors as "command:
 * argument 'name': what".
 */
#include "lib/command_arguments.hpp"

#include <utility>

namespace vornix {

CommandArguments::CommandArguments(std::string command, nlohmann::json values)
    : command_{std::move(command)}, values_(std::move(values)) {}  // braces would wrap it in an array

Result<nlohmann::json> CommandArguments::required(std::string_view name) const {
  // An absent name gives "missing". For save_settings with {}, required("settings") gives
  // "save_settings: argument 'settings': missing".
  const auto found = values_.find(name);
  if (found == values_.end()) return failure<nlohmann::json>(problem(name, "missing"));
  return success(*found);
}

std::string CommandArguments::problem(std::string_view name, std::string_view what) const {
  return command_ + ": argument '" + std::string{name} + "': " + std::string{what};
}

}  // namespace vornix
