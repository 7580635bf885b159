#include "store/libsecret_credential_store.hpp"

#include "build_identity/build_config.hpp"
#include "store/os_credential_store.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <utility>

namespace vornix {

namespace {

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorOwner = std::unique_ptr<GError, GErrorDeleter>;

// secret_password_free also wipes the secret's memory.
struct PasswordDeleter {
  void operator()(gchar* password) const { secret_password_free(password); }
};
using PasswordOwner = std::unique_ptr<gchar, PasswordDeleter>;

SecretSchema make_schema() {
  SecretSchema schema{};
  // The generic schema name lets other Secret Service tools (secret-tool, Seahorse) find the
  // entries by the same two attributes.
  schema.name = "org.freedesktop.Secret.Generic";
  schema.flags = SECRET_SCHEMA_NONE;
  schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

const SecretSchema& credential_schema() {
  static const SecretSchema schema = make_schema();
  return schema;
}

// What the user sees for the entry in a keyring manager.
std::string entry_label(const std::string& account) {
  return std::string{build_config::product_name} + ": " + account;
}

}  // namespace

LibsecretCredentialStore::LibsecretCredentialStore(std::string service)
    : service_{std::move(service)} {}

std::optional<std::string> LibsecretCredentialStore::read(std::string_view account) {
  const std::string account_name{account};
  GError* raw_error = nullptr;
  const PasswordOwner password{secret_password_lookup_sync(&credential_schema(), nullptr, &raw_error,
                                                           "service", service_.c_str(), "account",
                                                           account_name.c_str(), nullptr)};
  const ErrorOwner error{raw_error};
  if (error) return std::nullopt;
  return password ? std::string{password.get()} : std::string{};
}

bool LibsecretCredentialStore::write(std::string_view account, std::string_view secret) {
  // libsecret takes the secret as a C string: one with a NUL inside would be stored cut short.
  if (secret.find('\0') != std::string_view::npos) return false;
  const std::string account_name{account};
  return secret.empty() ? clear(account_name) : store(account_name, std::string{secret});
}

bool LibsecretCredentialStore::store(const std::string& account, const std::string& secret) const {
  GError* raw_error = nullptr;
  const gboolean stored = secret_password_store_sync(
      &credential_schema(), SECRET_COLLECTION_DEFAULT, entry_label(account).c_str(), secret.c_str(),
      nullptr, &raw_error, "service", service_.c_str(), "account", account.c_str(), nullptr);
  const ErrorOwner error{raw_error};
  return stored && !error;
}

bool LibsecretCredentialStore::clear(const std::string& account) const {
  GError* raw_error = nullptr;
  // FALSE without an error means there was nothing to remove, which is what was asked.
  secret_password_clear_sync(&credential_schema(), nullptr, &raw_error, "service", service_.c_str(),
                             "account", account.c_str(), nullptr);
  const ErrorOwner error{raw_error};
  return !error;
}

std::shared_ptr<CredentialStore> make_os_credential_store(std::string service) {
  return std::make_shared<LibsecretCredentialStore>(std::move(service));
}

}  // namespace vornix
