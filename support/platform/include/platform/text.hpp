#pragma once
// The one conversion between text, which is UTF-8 everywhere, and paths, which are the system's
// own form: bytes on POSIX, UTF-16 code units on Windows.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The path that the UTF-8 text `utf8` names.
std::filesystem::path path_from_utf8(std::string_view utf8);

// The path's text in UTF-8. What is not valid Unicode is kept in a form that no UTF-8 check
// accepts (bytes as they are on POSIX; an unpaired surrogate as its three-byte form on Windows),
// so callers test and replace it as they do any other invalid text.
std::string utf8_of(const std::filesystem::path& path);

// Appends `c` (a Unicode scalar value, or a surrogate in its three-byte form) in UTF-8.
void append_utf8(std::string& out, char32_t c);

// UTF-16 to UTF-8 keeping unpaired surrogates in their three-byte form, and back; bytes that
// are not such a form or valid UTF-8 become U+FFFD. The Windows forms of paths, environment and
// messages go through these.
std::string utf8_of_utf16(std::u16string_view text);
std::u16string utf16_of_utf8(std::string_view text);

}  // namespace platform
