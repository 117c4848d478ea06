/*
 * Encodes bytes as standard padded base64 through libsodium, which writes a terminating NUL that
 * is then cut off.
 */
#include "codec/base64.hpp"

#include <sodium.h>

namespace codec {

std::string base64_encode(std::span<const unsigned char> bytes) {
  const std::size_t size = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(size, '\0');  // the size counts the terminating NUL
  sodium_bin2base64(out.data(), size, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(size - 1);
  return out;
}

}  // namespace codec
