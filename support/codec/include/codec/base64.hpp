#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding).

#include <span>
#include <string>

namespace codec {

std::string base64_encode(std::span<const unsigned char> bytes);

}  // namespace codec
