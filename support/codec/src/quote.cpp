#include "codec/quote.hpp"

#include <cstdint>
#include <fmt/format.h>

#include "codec/utf8.hpp"
#include "platform/text.hpp"

namespace codec {
namespace {

// Control and format characters, which are shown by their code instead.
bool is_printable(char32_t c) {
  // C0 and C1 control characters, DEL included.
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

std::string quoted_char(char32_t c) {
  switch (c) {
    case '\0': return "'\\0'";
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    case '\t': return "'\\t'";
    case '\r': return "'\\r'";
    case '\n': return "'\\n'";
    default: break;
  }
  if (!is_printable(c)) return fmt::format("'\\u{{{:x}}}'", static_cast<std::uint32_t>(c));
  std::string out = "'";
  append_code_point(out, c);
  return out + "'";
}

std::string plain_path(const std::filesystem::path& path) { return utf8_lossy(platform::utf8_of(path)); }

}  // namespace codec
