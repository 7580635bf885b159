/*
 * Answers the obs-websocket challenge by hashing twice with SHA-256 and Base64-encoding each
 * digest.
 */
#include "obs_client/obs_authentication.hpp"

#include "link/base64.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>

namespace vornix {

namespace {

std::string base64_of_sha256(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  unsigned int digest_size = 0;
  // The digest size written back, 32 for SHA-256, bounds what is encoded.
  EVP_Digest(text.data(), text.size(), digest.data(), &digest_size, EVP_sha256(), nullptr);
  return base64_of({reinterpret_cast<const char*>(digest.data()), digest_size});
}

}  // namespace

std::string obs_authentication(std::string_view password, std::string_view salt,
                               std::string_view challenge) {
  // The secret is Base64 text, not raw digest bytes, when the challenge is appended.
  const std::string secret = base64_of_sha256(std::string{password}.append(salt));
  return base64_of_sha256(secret + std::string{challenge});
}

}  // namespace vornix
