/*
 * Checks UTF-8 for well-formedness through check_sequence, which validate_utf8 and utf8_lossy
 * share. It reports where the first bad sequence starts and how many bytes belong to it, and the
 * messages are built from that. next_code_point decodes with no checks, so it needs input that has
 * already been validated. Encoding is passed on to platform::append_utf8.
 */
#include "codec/utf8.hpp"

#include <fmt/format.h>

#include "platform/text.hpp"

namespace codec {
namespace {

constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Accepted range of the second byte of a sequence that starts with `lead`.
struct Range {
  unsigned char low, high;
};
// Narrows the second byte to rule out overlong forms (E0, F0), UTF-16 surrogates (ED) and values
// above U+10FFFF (F4).
constexpr Range second_byte_range(unsigned char lead) {
  if (lead == 0xE0) return {0xA0, 0xBF};
  if (lead == 0xED) return {0x80, 0x9F};
  if (lead == 0xF0) return {0x90, 0xBF};
  if (lead == 0xF4) return {0x80, 0x8F};
  return {0x80, 0xBF};
}

// 0 marks a byte that can never start a sequence: continuation bytes, C0 and C1 (always overlong)
// and F5 and up.
constexpr std::size_t sequence_width(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Checks the sequence at `at`; returns its width, or the error with its length (absent: input ended).
std::expected<std::size_t, std::optional<std::size_t>> check_sequence(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  const std::size_t width = sequence_width(lead);
  if (width == 0) return std::unexpected(std::optional<std::size_t>(1));
  for (std::size_t i = 1; i < width; ++i) {
    // Running out of input before a bad byte appears gives no length, which Utf8Error reports as
    // incomplete.
    if (at + i >= bytes.size()) return std::unexpected(std::optional<std::size_t>());
    const auto byte = static_cast<unsigned char>(bytes[at + i]);
    const bool ok = i == 1 ? byte >= second_byte_range(lead).low && byte <= second_byte_range(lead).high
                           : is_continuation(byte);
    // The length counts the bytes before the bad one. So E2 28 fails with length 1, and 28 is read
    // again as the start of a new sequence.
    if (!ok) return std::unexpected(std::optional<std::size_t>(i));
  }
  return width;
}

}  // namespace

std::string Utf8Error::message() const {
  if (error_len) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", *error_len, valid_up_to);
  return fmt::format("incomplete utf-8 byte sequence from index {}", valid_up_to);
}

std::string Utf8Error::debug() const {
  return fmt::format("Utf8Error {{ valid_up_to: {}, error_len: {} }}", valid_up_to,
                     error_len ? fmt::format("Some({})", *error_len) : std::string("None"));
}

std::expected<void, Utf8Error> validate_utf8(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // ASCII bytes skip the full check.
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      continue;
    }
    auto width = check_sequence(bytes, at);
    if (!width) return std::unexpected(Utf8Error{at, width.error()});
    at += *width;
  }
  return {};
}

char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The lead byte alone fixes the width, and each following byte adds six bits: C3 A9 gives (0x03
  // << 6) | 0x29 = 0xE9.
  const std::size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t value = width == 1 ? lead : width == 2 ? (lead & 0x1F) : width == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t i = 1; i < width; ++i) value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  at += width;
  return value;
}

void append_code_point(std::string& out, char32_t c) { platform::append_utf8(out, c); }

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    auto width = check_sequence(bytes, at);
    if (width) {
      out.append(bytes.substr(at, *width));
      at += *width;
    } else {
      out.append("\xEF\xBF\xBD");
      // A bad sequence of known length becomes one U+FFFD and is skipped. An incomplete one takes
      // the rest of the input, so E2 82 at the end gives one U+FFFD, while C0 80 gives two.
      at += width.error().value_or(bytes.size() - at);
    }
  }
  return out;
}

}  // namespace codec
