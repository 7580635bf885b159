/*
 * Makes session tokens and readable passwords from OpenSSL's random generator, throwing when it
 * cannot deliver bytes.
 */
#include "random_secret.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace vornix::dev_backend {

namespace {

template <std::size_t size>
std::array<std::uint8_t, size> random_bytes() {
  std::array<std::uint8_t, size> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    throw std::runtime_error{"no random bytes available"};
  }
  return bytes;
}

}  // namespace

std::string random_token() {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : random_bytes<32>()) {
    // The high nibble comes first, so a byte 0x3c becomes "3c".
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0F]);
  }
  return text;
}

std::string random_password() {
  // The alphabet has 31 characters and 256 % 31 is 8, so fair_limit is 248 and each character is
  // picked by exactly 8 byte values.
  constexpr std::string_view alphabet = "abcdefghjkmnpqrstuvwxyz23456789";
  // Bytes from the top of the range would favour the first characters: they are drawn again.
  constexpr std::size_t fair_limit = 256 - 256 % alphabet.size();
  constexpr std::size_t length = 12;
  std::string text;
  std::size_t drawn = 0;
  while (drawn < length) {
    for (const std::uint8_t byte : random_bytes<length>()) {
      // Batches of 12 bytes are drawn until 12 are accepted. Bytes left over once the password is
      // full are skipped.
      if (byte >= fair_limit || drawn == length) continue;
      // Dashes go before the 5th and 9th characters, giving xxxx-xxxx-xxxx, 14 characters in all.
      if (drawn > 0 && drawn % 4 == 0) text.push_back('-');
      text.push_back(alphabet[byte % alphabet.size()]);
      ++drawn;
    }
  }
  return text;
}

}  // namespace vornix::dev_backend
