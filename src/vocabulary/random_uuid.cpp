#include "vocabulary/random_uuid.hpp"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <unistd.h>

namespace vornix {

namespace {

using UuidBytes = std::array<std::uint8_t, 16>;

// The operating system's random bytes, fetched for sixteen UUIDs at a time: one is made for every
// request forwarded to OBS, and a system call for each was a measurable part of forwarding.
class RandomBytesPool {
 public:
  UuidBytes take() {
    if (used_ == pool_.size()) refill();
    UuidBytes bytes{};
    for (auto& byte : bytes) byte = pool_[used_++];
    return bytes;
  }

 private:
  // getentropy's largest request.
  static constexpr std::size_t pool_size = 256;

  void refill() {
    int result = 0;
    do {
      result = ::getentropy(pool_.data(), pool_.size());
    } while (result != 0 && errno == EINTR);
    if (result != 0) throw std::runtime_error{"no random bytes available"};
    used_ = 0;
  }

  std::array<std::uint8_t, pool_size> pool_{};
  std::size_t used_ = pool_size;
};

}  // namespace

std::string random_uuid() {
  thread_local RandomBytesPool pool;
  UuidBytes bytes = pool.take();
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 9562 variant

  constexpr char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace vornix
