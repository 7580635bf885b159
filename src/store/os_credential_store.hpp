#pragma once

#include "store/credential_store.hpp"

#include <memory>
#include <string>

namespace vornix {

// The operating system's own credential store for `service`, with no time limit: the Keychain on
// macOS, the Secret Service elsewhere. Defined by the store the build takes.
std::shared_ptr<CredentialStore> make_os_credential_store(std::string service);

}  // namespace vornix
