#include "desktop/companion_program.hpp"

#include "build_identity/build_config.hpp"

#include <system_error>

namespace vornix {

std::filesystem::path companion_program(const std::filesystem::path& core_program, std::string_view name) {
  const auto folder = core_program.parent_path();
  const auto installed = (folder / build_config::companion_program_folder / name).lexically_normal();
  const auto beside = folder / name;
  std::error_code ignored;
  if (!std::filesystem::exists(installed, ignored) && std::filesystem::exists(beside, ignored)) return beside;
  return installed;
}

}  // namespace vornix
