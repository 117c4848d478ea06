#pragma once
// Byte strings as hexadecimal text: two digits per byte, high digit first.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace codec {

// Lowercase digits, no prefix, no separators.
std::string hex_encode(std::span<const unsigned char> bytes);

struct HexError {
  // The first byte that is no digit, with its index; absent for an odd number of digits.
  struct InvalidCharacter {
    unsigned char byte;
    std::size_t index;
  };
  std::optional<InvalidCharacter> invalid;
  // "Odd number of digits" or "Invalid character 'g' at position 3".
  std::string message() const;
};

// Accepts upper- and lowercase digits.
std::expected<std::vector<unsigned char>, HexError> hex_decode(std::string_view text);

}  // namespace codec
