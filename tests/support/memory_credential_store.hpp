#pragma once

#include "store/credential_store.hpp"

#include <map>
#include <mutex>
#include <string>

namespace vornix::testing {

// A credential store in memory that can be switched to "unreachable".
class MemoryCredentialStore final : public CredentialStore {
 public:
  std::optional<std::string> read(std::string_view account) override;
  bool write(std::string_view account, std::string_view secret) override;

  void set_reachable(bool reachable);
  std::map<std::string, std::string, std::less<>> entries() const;

 private:
  mutable std::mutex mutex_;
  bool reachable_ = true;
  std::map<std::string, std::string, std::less<>> entries_;
};

}  // namespace vornix::testing
