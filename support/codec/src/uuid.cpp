/*
 * Builds a random UUID from 16 random bytes: it marks the version and variant bits and groups the
 * hex digits.
 */
#include "codec/uuid.hpp"

#include <array>

#include "codec/hex.hpp"
#include "platform/panic.hpp"
#include "platform/system.hpp"

namespace codec {
namespace {

std::array<unsigned char, 16> random_bytes() {
  std::array<unsigned char, 16> bytes{};
  if (auto filled = platform::fill_random(bytes); !filled)
    platform::panic("could not retreive random bytes for uuid: " + filled.error().message());
  return bytes;
}

}  // namespace

std::string new_uuid_v4() {
  std::array<unsigned char, 16> bytes = random_bytes();
  // The high half of byte 6 becomes 4, the version. The top two bits of byte 8 become 10, the
  // variant. All other bits stay random.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  // The 32 digits are split 8-4-4-4-12.
  const std::string digits = hex_encode(bytes);
  return digits.substr(0, 8) + '-' + digits.substr(8, 4) + '-' + digits.substr(12, 4) + '-' + digits.substr(16, 4) +
         '-' + digits.substr(20);
}

}  // namespace codec
