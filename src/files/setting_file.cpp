/*
 * Reads and writes a one-member JSON object in its own file. Reading tells a missing file apart
 * from one that is unreadable, not strict JSON, or lacks the member. Writing replaces the whole
 * file.
 */
#include "files/setting_file.hpp"

#include "files/atomic_file.hpp"
#include "json/strict_json.hpp"
#include "files/whole_file.hpp"

#include <string>
#include <utility>

namespace vornix {

Result<std::optional<nlohmann::json>> read_setting_file(const std::filesystem::path& file, std::string_view name) {
  using Read = std::optional<nlohmann::json>;
  std::error_code error;
  // An error while checking whether the file exists does not count as a missing file; the read is
  // still tried.
  if (!std::filesystem::exists(file, error) && !error) return success(Read{});
  const auto text = read_whole_file(file);
  if (!text) return failure<Read>(file.string() + " cannot be read");
  auto content = parse_strict_json(*text);
  if (!content) return failure<Read>(file.string() + " is not JSON: " + content.error());
  const auto missing = [&] { return failure<Read>(file.string() + " has no \"" + std::string{name} + "\""); };
  if (!content->is_object()) return missing();
  const auto value = content->find(name);
  if (value == content->end()) return missing();
  return success(Read{std::move(*value)});
}

bool write_setting_file(const std::filesystem::path& file, std::string_view name, nlohmann::ordered_json value) {
  nlohmann::ordered_json content = nlohmann::ordered_json::object();
  content[std::string{name}] = std::move(value);
  // Indented by two with a final line break, so the file stays easy to edit by hand.
  return replace_file_atomically(file, content.dump(2) + "\n");
}

}  // namespace vornix
