#pragma once

#include "vocabulary/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vornix {

// The arguments of one command call, with error texts that name the command and the argument:
// "save_settings: argument 'settings': missing field 'obsHost'".
class CommandArguments {
 public:
  CommandArguments(std::string command, nlohmann::json values);

  Result<nlohmann::json> required(std::string_view name) const;
  Result<std::string> required_string(std::string_view name) const;
  // Nothing when the argument is left out.
  Result<std::optional<std::string>> optional_string(std::string_view name) const;
  Result<bool> required_bool(std::string_view name) const;
  // A TCP port: an integer from 0 to 65535.
  Result<std::uint16_t> required_port(std::string_view name) const;

  std::string problem(std::string_view name, std::string_view what) const;

 private:
  std::string command_;
  nlohmann::json values_;
};

}  // namespace vornix
