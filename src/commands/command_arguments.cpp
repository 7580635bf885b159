#include "commands/command_arguments.hpp"

#include "vocabulary/tcp_port.hpp"

#include <utility>

namespace vornix {

CommandArguments::CommandArguments(std::string command, nlohmann::json values)
    : command_{std::move(command)}, values_(std::move(values)) {}  // braces would wrap it in an array

Result<nlohmann::json> CommandArguments::required(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return failure<nlohmann::json>(problem(name, "missing"));
  return success(*found);
}

Result<std::string> CommandArguments::required_string(std::string_view name) const {
  const auto value = required(name);
  if (!value) return failure<std::string>(value.error());
  if (!value->is_string()) return failure<std::string>(problem(name, "expected a string"));
  return success(value->get<std::string>());
}

Result<std::optional<std::string>> CommandArguments::optional_string(std::string_view name) const {
  if (!values_.contains(name)) return success(std::optional<std::string>{});
  auto value = required_string(name);
  if (!value) return failure<std::optional<std::string>>(value.error());
  return success(std::optional<std::string>{std::move(*value)});
}

Result<bool> CommandArguments::required_bool(std::string_view name) const {
  const auto value = required(name);
  if (!value) return failure<bool>(value.error());
  if (!value->is_boolean()) return failure<bool>(problem(name, "expected true or false"));
  return success(value->get<bool>());
}

Result<std::uint16_t> CommandArguments::required_port(std::string_view name) const {
  const auto value = required(name);
  if (!value) return failure<std::uint16_t>(value.error());
  const auto port = tcp_port_of(*value);
  if (!port) return failure<std::uint16_t>(problem(name, "expected an integer from 0 to 65535"));
  return *port;
}

std::string CommandArguments::problem(std::string_view name, std::string_view what) const {
  return command_ + ": argument '" + std::string{name} + "': " + std::string{what};
}

}  // namespace vornix
