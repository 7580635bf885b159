#pragma once

#include "common/result.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vornix {

// The arguments of one command call, with error texts that name the command and the argument:
// "save_settings: argument 'settings': missing field 'obsHost'".
class CommandArguments {
 public:
  CommandArguments(std::string command, nlohmann::json values);

  Result<nlohmann::json> required(std::string_view name) const;

  std::string problem(std::string_view name, std::string_view what) const;

 private:
  std::string command_;
  nlohmann::json values_;
};

}  // namespace vornix
