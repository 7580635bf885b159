#include "store/platform_credential_store.hpp"

#include "build_identity/profile_identifier.hpp"
#include "store/bounded_credential_store.hpp"
#include "store/os_credential_store.hpp"

#include <chrono>
#include <string>

namespace vornix {

namespace {

// Generous for a store that is only slow to start (the keyring daemon started on demand), short
// enough that a prompt nobody can see does not hold up the agent's start for long.
constexpr std::chrono::seconds credential_store_time_limit{10};

// A store found out of reach is tried again at the first save after this, so that a keyring
// started late is used again within the session while a save never waits on the same failure
// twice in a row.
constexpr std::chrono::seconds credential_store_back_off{30};

}  // namespace

std::unique_ptr<CredentialStore> make_platform_credential_store() {
  return std::make_unique<BoundedCredentialStore>(
      make_os_credential_store(profile_identifier()),
      credential_store_time_limit, credential_store_back_off);
}

}  // namespace vornix
