#pragma once

#include "events/app_handle.hpp"
#include "events/event_bus.hpp"
#include "store/credential_store_status.hpp"
#include "store/settings_store.hpp"

namespace vornix {

// The payload of the "credential-store-status" event and of get_credential_store_status:
// {"reason": "none" | "refused" | "unreachable", "secretsKeptInMemoryOnly": bool}.
EventPayload credential_store_status_payload(CredentialStoreStatus status);

// Tells the pages (the "credential-store-status" event) and the diagnostics where the secrets of
// `settings` are kept now.
void report_credential_store_status(const AppHandle& app, const SettingsStore& settings);

}  // namespace vornix
