/*
 * Encodes bytes as lowercase hex pairs and decodes digits of either case back. Decoding reports an
 * odd length before it looks at any character; otherwise it reports the first non-digit with its
 * index.
 */
#include "codec/hex.hpp"

#include <fmt/format.h>

#include "codec/quote.hpp"

namespace codec {
namespace {

int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string hex_encode(std::span<const unsigned char> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 0x0F];
  }
  return out;
}

std::string HexError::message() const {
  if (!invalid) return "Odd number of digits";
  // A byte is shown as the character of the same number, as a Latin-1 reading would.
  return fmt::format("Invalid character {} at position {}", quoted_char(invalid->byte), invalid->index);
}

std::expected<std::vector<unsigned char>, HexError> hex_decode(std::string_view text) {
  // An odd length is reported even when invalid characters are present too.
  if (text.size() % 2 != 0) return std::unexpected(HexError{});
  std::vector<unsigned char> out(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int value = digit_value(c);
    if (value < 0) return std::unexpected(HexError{HexError::InvalidCharacter{c, i}});
    // Even indices set the high half and odd ones OR in the low half: "a5" gives 0xA0, then 0xA5.
    out[i / 2] = static_cast<unsigned char>(i % 2 == 0 ? value << 4 : out[i / 2] | value);
  }
  return out;
}

}  // namespace codec
