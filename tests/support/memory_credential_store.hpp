#pragma once

#include "store/credential_store.hpp"

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace vornix::testing {

// A credential store in memory that can be switched to "unreachable", and told to refuse writes
// to an account while it still answers.
class MemoryCredentialStore final : public CredentialStore {
 public:
  enum class Refusal { none, new_values, every_write };

  std::optional<std::string> read(std::string_view account) override;
  bool write(std::string_view account, std::string_view secret) override;

  void set_reachable(bool reachable);
  // new_values: storing a non-empty secret fails; every_write: removing one fails as well.
  void set_refusal(std::string_view account, Refusal refusal);
  std::map<std::string, std::string, std::less<>> entries() const;

 private:
  bool refuses(std::string_view account, std::string_view secret) const;

  mutable std::mutex mutex_;
  bool reachable_ = true;
  std::map<std::string, Refusal, std::less<>> refusals_;
  std::map<std::string, std::string, std::less<>> entries_;
};

}  // namespace vornix::testing
