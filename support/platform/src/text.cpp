/*
 * Converts between UTF-8 and UTF-16 without ever failing: malformed input becomes U+FFFD instead
 * of an error. utf16_of_utf8 walks the bytes with next_code_point and emits each code point
 * through append_utf16. utf8_of_utf16 pairs surrogates itself and emits through append_utf8, so an
 * unpaired surrogate passes both ways as a three-byte sequence.
 */
#include "platform/text.hpp"

namespace platform {
namespace {

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }


// From 0x10000 up, a code point becomes a pair. For example, U+1F600 minus 0x10000 is 0xF600,
// which gives 0xD800|0x3D = 0xD83D and 0xDC00|0x200 = 0xDE00.
void append_utf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
    return;
  }
  c -= 0x10000;
  out += static_cast<char16_t>(0xD800 | (c >> 10));
  out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
}

// The code point of the sequence at `at` (a lone surrogate included), advancing `at`; U+FFFD and
// one byte for anything else.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    ++at;
    return 0xFFFD;
  }
  // A sequence cut short by the end of the text gives U+FFFD and consumes only its lead byte, so
  // the bytes after it are decoded afresh.
  if (at + length > text.size()) {
    ++at;
    return 0xFFFD;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if (!is_continuation(byte)) {
      ++at;
      return 0xFFFD;
    }
    c = (c << 6) | (byte & 0x3F);
  }
  // `least` rejects overlong forms: C0 80 decodes to 0, which is below 0x80. Each rejection
  // consumes one byte only.
  if (c < least || c > 0x10FFFF) {
    ++at;
    return 0xFFFD;
  }
  at += length;
  return c;
}

}  // namespace

// Expects a value no greater than 0x10FFFF, as next_code_point and utf8_of_utf16 produce. Lone
// surrogates are encoded like any other value below 0x10000.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf8_of_utf16(std::u16string_view text) {
  std::string out;
  // Each unit or pair yields at least as many bytes as it has units, so the input length is a
  // lower bound.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (is_high_surrogate(c) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      // For D83D DE00: (0x3D << 10) + 0x200 + 0x10000 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    append_utf8(out, c);
  }
  return out;
}

std::u16string utf16_of_utf8(std::string_view text) {
  std::u16string out;
  // Each input byte yields at most one unit (a four-byte sequence gives two), so the input length
  // is an upper bound.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) append_utf16(out, next_code_point(text, at));
  return out;
}

}  // namespace platform
