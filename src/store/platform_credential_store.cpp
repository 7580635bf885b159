#include "store/platform_credential_store.hpp"

#include "common/profile_identifier.hpp"
#include "store/bounded_credential_store.hpp"

#include <chrono>
#include <string>

#if defined(__APPLE__)
#include "store/keychain_credential_store.hpp"
#else
#include "store/libsecret_credential_store.hpp"
#endif

namespace vornix {

namespace {

// Generous for a store that is only slow to start (the keyring daemon started on demand), short
// enough that a prompt nobody can see does not hold up the agent's start for long.
constexpr std::chrono::seconds credential_store_time_limit{10};

// A store found out of reach is tried again at the first save after this, so that a keyring
// started late is used again within the session while a save never waits on the same failure
// twice in a row.
constexpr std::chrono::seconds credential_store_back_off{30};

#if defined(__APPLE__)
using PlatformCredentialStore = KeychainCredentialStore;
#else
using PlatformCredentialStore = LibsecretCredentialStore;
#endif

}  // namespace

std::unique_ptr<CredentialStore> make_platform_credential_store() {
  return std::make_unique<BoundedCredentialStore>(
      std::make_shared<PlatformCredentialStore>(profile_identifier()),
      credential_store_time_limit, credential_store_back_off);
}

}  // namespace vornix
