#pragma once

#include "diagnostics/diagnostic_sink.hpp"
#include "store/agent_settings.hpp"
#include "store/credential_store.hpp"
#include "store/credential_store_status.hpp"
#include "store/stored_secrets.hpp"

#include <filesystem>
#include <optional>

namespace vornix {

// settings.json and the credential store entries that hold its secrets, as one record.
class SettingsFile {
 public:
  // `diagnostics` may be null; it hears of secrets the credential store refused.
  SettingsFile(std::filesystem::path path, CredentialStore& credentials,
               DiagnosticSink* diagnostics = nullptr);

  // Never fails: a missing file gives the defaults. A file that is there but unreadable or not a
  // valid record gives the defaults with the secrets of the credential store, so that the next
  // save keeps them; it is left untouched. Secrets still found in the file (written by an older
  // version) move to the credential store; the file is rewritten without them only once the store
  // has taken them all.
  AgentSettings load();

  // Secrets to the credential store, the rest to the file, which is replaced whole or not at all.
  // A failed file write is not reported: the record in memory stays the truth for this session.
  // Answers where the secrets are kept now.
  CredentialStoreStatus save(const AgentSettings& settings);

  // Where the secrets are kept, as the last load or save found out.
  CredentialStoreStatus credential_store_status() const { return status_; }

  const std::filesystem::path& path() const { return path_; }

 private:
  void write_file(const AgentSettings& settings) const;

  std::filesystem::path path_;
  StoredSecrets secrets_;
  CredentialStoreStatus status_ = CredentialStoreStatus::keeps_secrets;
};

// The record settings.json holds as it stands, without the secrets of the credential store; nothing
// when it is missing, unreadable or not a valid record. For readers that need no secret and must
// not wait on the store.
std::optional<AgentSettings> read_settings_file(const std::filesystem::path& path);

}  // namespace vornix
