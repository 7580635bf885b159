#include "commands/window_commands.hpp"

#include <cstdint>
#include <limits>

namespace vornix {

namespace {

Result<std::uint32_t> required_size(const CommandArguments& arguments, std::string_view name) {
  const auto value = arguments.required(name);
  if (!value) return failure<std::uint32_t>(value.error());
  // Negative numbers parse as signed integers, fractions as floats: neither is a size.
  if (!value->is_number_unsigned() ||
      value->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return failure<std::uint32_t>(arguments.problem(name, "expected an integer from 0 to 4294967295"));
  }
  return static_cast<std::uint32_t>(value->get<std::uint64_t>());
}

}  // namespace

boost::asio::awaitable<CommandResult> resize_window(CommandContext& context, CommandArguments arguments) {
  const auto width = required_size(arguments, "width");
  if (!width) co_return failure<nlohmann::ordered_json>(width.error());
  const auto height = required_size(arguments, "height");
  if (!height) co_return failure<nlohmann::ordered_json>(height.error());
  if (context.window != nullptr) context.window->resize(*width, *height);
  co_return success(nlohmann::ordered_json{});
}

boost::asio::awaitable<CommandResult> minimize_window(CommandContext& context, CommandArguments) {
  if (context.window != nullptr) context.window->minimize();
  co_return success(nlohmann::ordered_json{});
}

}  // namespace vornix
