/*
 * Implements the credential store on the macOS Keychain: one generic password per account, found
 * by its service and account attributes. Core Foundation objects live in unique_ptrs that call
 * CFRelease, so every early return frees what was built. Writing an empty secret deletes the
 * entry; any other secret updates the entry in place and adds one only when none exists.
 */
#include "store/keychain_credential_store.hpp"

#include "build_identity/build_config.hpp"
#include "store/os_credential_store.hpp"

#include <CoreFoundation/CoreFoundation.h>
#include <Security/Security.h>

#include <cstddef>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace vornix {

namespace {

// unique_ptr never calls its deleter on a null pointer, so a CFOwner can hold a failed Create
// result, which CFRelease itself must not be given.
struct CFReleaser {
  void operator()(CFTypeRef object) const { CFRelease(object); }
};
template <typename Ref>
using CFOwner = std::unique_ptr<std::remove_pointer_t<Ref>, CFReleaser>;

CFOwner<CFStringRef> make_cf_string(std::string_view text) {
  return CFOwner<CFStringRef>{CFStringCreateWithBytes(
      kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text.data()),
      static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false)};
}

CFOwner<CFDataRef> make_cf_data(std::string_view bytes) {
  return CFOwner<CFDataRef>{CFDataCreate(kCFAllocatorDefault,
                                         reinterpret_cast<const UInt8*>(bytes.data()),
                                         static_cast<CFIndex>(bytes.size()))};
}

CFOwner<CFMutableDictionaryRef> make_dictionary() {
  return CFOwner<CFMutableDictionaryRef>{CFDictionaryCreateMutable(
      kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks)};
}

// The query that names one account's generic password, or nothing when memory ran out.
CFOwner<CFMutableDictionaryRef> item_query(const std::string& service, std::string_view account) {
  auto query = make_dictionary();
  const auto service_name = make_cf_string(service);
  const auto account_name = make_cf_string(account);
  // If any one allocation fails, the result is null. read, remove and store treat that as failure,
  // and update_secret reports it as errSecAllocate.
  if (!query || !service_name || !account_name) return nullptr;
  CFDictionarySetValue(query.get(), kSecClass, kSecClassGenericPassword);
  CFDictionarySetValue(query.get(), kSecAttrService, service_name.get());
  CFDictionarySetValue(query.get(), kSecAttrAccount, account_name.get());
  return query;
}

// Replaces the secret of the account's entry, keeping the entry's other attributes and its access
// settings; errSecItemNotFound when there is no entry.
OSStatus update_secret(const std::string& service, std::string_view account, CFDataRef secret) {
  const auto query = item_query(service, account);
  const auto changes = make_dictionary();
  if (!query || !changes) return errSecAllocate;
  CFDictionarySetValue(changes.get(), kSecValueData, secret);
  return SecItemUpdate(query.get(), changes.get());
}

std::string text_of(CFTypeRef data) {
  // A missing result, or one that is not CFData, reads as an empty secret, the same as an account
  // with no entry.
  if (data == nullptr || CFGetTypeID(data) != CFDataGetTypeID()) return {};
  const auto bytes = static_cast<CFDataRef>(data);
  return std::string{reinterpret_cast<const char*>(CFDataGetBytePtr(bytes)),
                     static_cast<std::size_t>(CFDataGetLength(bytes))};
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(std::string service)
    : service_{std::move(service)} {}

std::optional<std::string> KeychainCredentialStore::read(std::string_view account) {
  const auto query = item_query(service_, account);
  if (!query) return std::nullopt;
  // With kSecReturnData and kSecMatchLimitOne, SecItemCopyMatching hands back the single item's
  // bytes as one CFData that the caller owns.
  CFDictionarySetValue(query.get(), kSecReturnData, kCFBooleanTrue);
  CFDictionarySetValue(query.get(), kSecMatchLimit, kSecMatchLimitOne);
  CFTypeRef raw_data = nullptr;
  const OSStatus status = SecItemCopyMatching(query.get(), &raw_data);
  // The data is taken into an owner before the status is checked, so it is released on every path.
  const CFOwner<CFTypeRef> data{raw_data};
  // A missing entry is a valid, empty answer; any other non-success status reports the store as
  // unreachable.
  if (status == errSecItemNotFound) return std::string{};
  if (status != errSecSuccess) return std::nullopt;
  return text_of(data.get());
}

bool KeychainCredentialStore::write(std::string_view account, std::string_view secret) {
  return secret.empty() ? remove(account) : store(account, secret);
}

// Updates the entry in place so that its access settings survive; adds it when there is none.
bool KeychainCredentialStore::store(std::string_view account, std::string_view secret) const {
  const auto data = make_cf_data(secret);
  if (!data) return false;
  const OSStatus updated = update_secret(service_, account, data.get());
  // Success or any real failure ends here; only errSecItemNotFound goes on to add a new entry.
  if (updated != errSecItemNotFound) return updated == errSecSuccess;

  const auto entry = item_query(service_, account);
  // The label is the product name, a colon and the account, for example "<product>: accessToken".
  const auto label = make_cf_string(std::string{build_config::product_name} + ": " +
                                    std::string{account});
  if (!entry || !label) return false;
  CFDictionarySetValue(entry.get(), kSecValueData, data.get());
  CFDictionarySetValue(entry.get(), kSecAttrLabel, label.get());
  const OSStatus added = SecItemAdd(entry.get(), nullptr);
  // Another process of this profile (a sign-in from the command line) added the entry since the
  // update found none: the newer secret is this one, so it goes into that entry.
  if (added == errSecDuplicateItem) return update_secret(service_, account, data.get()) == errSecSuccess;
  return added == errSecSuccess;
}

bool KeychainCredentialStore::remove(std::string_view account) const {
  const auto query = item_query(service_, account);
  if (!query) return false;
  const OSStatus status = SecItemDelete(query.get());
  // Deleting an entry that is not there counts as success, since the account then has no secret,
  // as asked.
  return status == errSecSuccess || status == errSecItemNotFound;
}

// Returns the bare Keychain store; any time limit is left to the caller.
std::shared_ptr<CredentialStore> make_os_credential_store(std::string service) {
  return std::make_shared<KeychainCredentialStore>(std::move(service));
}

}  // namespace vornix
