#pragma once

#include <algorithm>

namespace vornix {

// Where the secrets of the settings in force are kept, as the last load or save found out.
// Ordered from best to worst, so that the worst of several outcomes is their maximum.
enum class CredentialStoreStatus {
  // Every secret is in the credential store, or was left there untouched for a later session.
  keeps_secrets,
  // The store answers but refused a secret: that one lives in memory only.
  refused,
  // The store could not be reached: the secrets live in memory only.
  unreachable,
};

inline CredentialStoreStatus worse_of(CredentialStoreStatus a, CredentialStoreStatus b) {
  return std::max(a, b);
}

inline bool secrets_kept_in_memory_only(CredentialStoreStatus status) {
  return status != CredentialStoreStatus::keeps_secrets;
}

}  // namespace vornix
