#pragma once

#include "store/agent_settings.hpp"
#include "store/credential_store.hpp"

#include <filesystem>

namespace vornix {

// settings.json and the credential store entries that hold its secrets, as one record.
class SettingsFile {
 public:
  SettingsFile(std::filesystem::path path, CredentialStore& credentials);

  // Never fails: a missing, unreadable or invalid file gives the defaults and is left untouched.
  // Secrets still found in the file (written by an older version) move to the credential store;
  // the file is rewritten without them only once the store has taken them all.
  AgentSettings load() const;

  // Secrets to the credential store, the rest to the file, which is replaced whole or not at all.
  // Failures are not reported: the record in memory stays the truth for this session.
  void save(const AgentSettings& settings) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  bool store_secrets(const AgentSettings& settings) const;
  void write_file(const AgentSettings& settings) const;

  std::filesystem::path path_;
  CredentialStore& credentials_;
};

}  // namespace vornix
