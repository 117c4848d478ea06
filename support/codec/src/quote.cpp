#include "codec/quote.hpp"

#include <cstdint>
#include <fmt/format.h>

#include "codec/utf8.hpp"

namespace codec {
namespace {

// Decodes the code point at `at` of valid UTF-8 and advances `at`.
char32_t next_code_point(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t width = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t value = width == 1 ? lead : width == 2 ? (lead & 0x1F) : width == 3 ? (lead & 0x0F) : (lead & 0x07);
  for (std::size_t i = 1; i < width; ++i) value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  at += width;
  return value;
}

// Control and format characters, which are shown by their code instead.
bool is_printable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if (c == 0xAD || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
      (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB))
    return false;
  return true;
}

}  // namespace

std::string quoted(std::string_view utf8_text) {
  const std::string valid = is_utf8(utf8_text) ? std::string(utf8_text) : utf8_lossy(utf8_text);
  std::string out = "\"";
  std::size_t at = 0;
  while (at < valid.size()) {
    const std::size_t start = at;
    const char32_t c = next_code_point(valid, at);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (is_printable(c)) out.append(valid, start, at - start);
        else out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
    }
  }
  out += '"';
  return out;
}

std::string plain_path(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace codec
