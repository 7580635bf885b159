/*
 * Reports the credential store's status in two ways. One is a log line: a failure when the store
 * refused or is unreachable, and progress when it holds the secrets. The other is a
 * credential-store-status event whose payload gives the reason and whether secrets are kept in
 * memory only.
 */
#include "state/credential_store_report.hpp"

#include <string_view>

namespace vornix {

namespace {

std::string_view reason_of(CredentialStoreStatus status) {
  switch (status) {
    case CredentialStoreStatus::refused:
      return "refused";
    case CredentialStoreStatus::unreachable:
      return "unreachable";
    case CredentialStoreStatus::keeps_secrets:
      break;
  }
  // keeps_secrets, and any value outside the cases, reports "none".
  return "none";
}

void log_status(DiagnosticSink& diagnostics, CredentialStoreStatus status) {
  switch (status) {
    case CredentialStoreStatus::refused:
      diagnostics.failure("[Store] the credential store refused a secret: it is kept in memory only "
                          "and will be lost when the agent quits");
      return;
    case CredentialStoreStatus::unreachable:
      diagnostics.failure("[Store] the credential store cannot be reached: secrets are kept in "
                          "memory only until a later save reaches it");
      return;
    case CredentialStoreStatus::keeps_secrets:
      diagnostics.progress("[Store] the credential store holds the secrets");
      return;
  }
}

}  // namespace

EventPayload credential_store_status_payload(CredentialStoreStatus status) {
  // Payloads keep the order they are built in, which must be the keys' order.
  return {{"reason", reason_of(status)},
          {"secretsKeptInMemoryOnly", secrets_kept_in_memory_only(status)}};
}

void report_credential_store_status(const AppHandle& app, const SettingsStore& settings) {
  // Read once, so the log line and the event describe the same status.
  const CredentialStoreStatus status = settings.credential_store_status();
  log_status(app.diagnostics, status);
  app.events.emit("credential-store-status", credential_store_status_payload(status));
}

}  // namespace vornix
