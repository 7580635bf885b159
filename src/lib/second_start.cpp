#include "lib/second_start.hpp"

#include "common/strict_json.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <iterator>

namespace vornix {

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

std::string encode_second_start(const std::vector<std::string>& arguments) {
  return nlohmann::json(arguments).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<std::vector<std::string>> decode_second_start(std::string_view message) {
  const auto value = parse_strict_json(message);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<std::string> arguments;
  for (const auto& argument : *value) {
    if (!argument.is_string()) return std::nullopt;
    arguments.push_back(argument.get<std::string>());
  }
  return arguments;
}

bool is_sign_in_link_argument(std::string_view argument) {
  return starts_with_ignoring_case(argument, "vornix:");
}

std::vector<std::string> sign_in_link_arguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> links;
  std::ranges::copy_if(arguments, std::back_inserter(links),
                       [](const std::string& argument) { return is_sign_in_link_argument(argument); });
  return links;
}

}  // namespace vornix
