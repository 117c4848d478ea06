#pragma once
// The quoted form of a text or path as messages show it: between double quotes, backslash doubled,
// \" \t \r \n escaped, any other non-printable character as \u{hex}, printable non-ASCII unchanged.

#include <filesystem>
#include <string>
#include <string_view>

namespace codec {

std::string quoted(std::string_view utf8_text);

// One character between single quotes as diagnostics show it: 'g', '\'', '\n', '\u{7f}'.
std::string quoted_char(char32_t c);

// A path's text with each part that is not valid UTF-8 replaced by U+FFFD.
std::string plain_path(const std::filesystem::path& path);

inline std::string quoted_path(const std::filesystem::path& path) { return codec::quoted(codec::plain_path(path)); }

}  // namespace codec
