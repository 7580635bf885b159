#include "store/settings_file.hpp"

#include "files/atomic_file.hpp"
#include "json/strict_json.hpp"
#include "files/whole_file.hpp"
#include "store/secret_accounts.hpp"
#include "store/settings_json.hpp"

#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace vornix {

namespace {

// Only a file that is certainly not there counts as absent: one that cannot even be looked at
// still belongs to an agent whose secrets are in the credential store.
bool file_absent(const std::filesystem::path& path) {
  std::error_code error;
  return !std::filesystem::exists(path, error) && !error;
}

bool has_secrets(const AgentSettings& settings) {
  for (const auto& secret_account : secret_accounts) {
    if (!(settings.*secret_account.field).empty()) return true;
  }
  return false;
}

}  // namespace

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

SettingsFile::SettingsFile(std::filesystem::path path, CredentialStore& credentials,
                           DiagnosticSink* diagnostics)
    : path_{std::move(path)}, secrets_{credentials, diagnostics} {}

AgentSettings SettingsFile::load() {
  auto from_file = read_settings_file(path_);
  if (!from_file && file_absent(path_)) {
    status_ = CredentialStoreStatus::keeps_secrets;
    return AgentSettings{};
  }

  AgentSettings settings = std::move(from_file).value_or(AgentSettings{});
  const bool secrets_in_file = has_secrets(settings);
  status_ = secrets_.read_into(settings);
  // Blank the file's secrets only once the credential store holds them: otherwise they would be
  // gone from both places after this session.
  if (secrets_in_file && !secrets_kept_in_memory_only(status_)) {
    status_ = secrets_.write_from(settings);
    if (!secrets_kept_in_memory_only(status_)) write_file(settings);
  }
  return settings;
}

CredentialStoreStatus SettingsFile::save(const AgentSettings& settings) {
  status_ = secrets_.write_from(settings);
  write_file(settings);
  return status_;
}

void SettingsFile::write_file(const AgentSettings& settings) const {
  replace_file_atomically(path_, settings_file_text(settings));
}

}  // namespace vornix
