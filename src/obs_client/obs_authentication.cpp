#include "obs_client/obs_authentication.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>

namespace vornix {

namespace {

std::string base64_of_sha256(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  unsigned int digest_size = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &digest_size, EVP_sha256(), nullptr);

  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
  const int encoded_size = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest_size));
  return std::string(encoded.begin(), encoded.begin() + encoded_size);
}

}  // namespace

std::string obs_authentication(std::string_view password, std::string_view salt,
                               std::string_view challenge) {
  const std::string secret = base64_of_sha256(std::string{password}.append(salt));
  return base64_of_sha256(secret + std::string{challenge});
}

}  // namespace vornix
