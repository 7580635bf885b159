#include "store/settings_file.hpp"

#include "common/atomic_file.hpp"
#include "common/strict_json.hpp"
#include "store/secret_accounts.hpp"
#include "store/settings_json.hpp"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace vornix {

namespace {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::ifstream in{path, std::ios::binary};
  if (!in) return std::nullopt;
  std::string content{std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
  if (in.bad()) return std::nullopt;
  return content;
}

// The record the file holds, or nothing when it is missing, unreadable or not a valid record.
// The strict parser also rejects text that is not UTF-8.
std::optional<AgentSettings> read_settings_file(const std::filesystem::path& path) {
  const auto content = read_whole_file(path);
  if (!content) return std::nullopt;
  const auto value = parse_strict_json(*content);
  if (!value) return std::nullopt;
  auto settings = settings_from_json(*value);
  if (!settings) return std::nullopt;
  return std::move(*settings);
}

}  // namespace

SettingsFile::SettingsFile(std::filesystem::path path, CredentialStore& credentials)
    : path_{std::move(path)}, credentials_{credentials} {}

AgentSettings SettingsFile::load() const {
  auto settings = read_settings_file(path_);
  if (!settings) return AgentSettings{};

  bool secrets_in_file = false;
  for (const auto& [account, field] : secret_accounts) {
    std::string& secret = (*settings).*field;
    if (!secret.empty()) {
      secrets_in_file = true;
    } else {
      secret = credentials_.read(account).value_or(std::string{});
    }
  }
  // Blank the file's secrets only once the credential store holds them: otherwise they would be
  // gone from both places after this session.
  if (secrets_in_file && store_secrets(*settings)) write_file(*settings);
  return std::move(*settings);
}

void SettingsFile::save(const AgentSettings& settings) const {
  store_secrets(settings);
  write_file(settings);
}

bool SettingsFile::store_secrets(const AgentSettings& settings) const {
  bool all_stored = true;
  for (const auto& [account, field] : secret_accounts) {
    all_stored = credentials_.write(account, settings.*field) && all_stored;
  }
  return all_stored;
}

void SettingsFile::write_file(const AgentSettings& settings) const {
  replace_file_atomically(path_, settings_file_text(settings));
}

}  // namespace vornix
