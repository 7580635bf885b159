#pragma once

#include "store/credential_store.hpp"

#include <memory>

namespace vornix {

// The operating system's credential store for the agent's bundle identifier (the Keychain on
// macOS, the Secret Service elsewhere), behind a time limit: see BoundedCredentialStore.
std::unique_ptr<CredentialStore> make_platform_credential_store();

}  // namespace vornix
