#pragma once
// UTF-8 validation with the position and length of the first bad sequence, and lossy decoding.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace codec {

struct Utf8Error {
  std::size_t valid_up_to = 0;              // bytes before the bad sequence
  std::optional<std::size_t> error_len;     // absent: the input ends inside a sequence
  // "invalid utf-8 sequence of {n} bytes from index {i}" / "incomplete utf-8 byte sequence from index {i}"
  std::string message() const;
  // Utf8Error { valid_up_to: 3, error_len: Some(1) }
  std::string debug() const;
};

std::expected<void, Utf8Error> validate_utf8(std::string_view bytes);

inline bool is_utf8(std::string_view bytes) { return validate_utf8(bytes).has_value(); }

// The code point that starts at `at` of valid UTF-8; advances `at` past it.
char32_t next_code_point(std::string_view valid_utf8, std::size_t& at);

// Appends `c` (a Unicode scalar value) in UTF-8.
void append_code_point(std::string& out, char32_t c);

// Each maximal bad sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace codec
