/*
 * Renders keys and values as TOML text: strings become double-quoted basic strings with escapes, a
 * key stays bare only when every character is allowed in a bare key, and other values go through
 * toml++'s formatter, with tables forced inline.
 */
#include "toml/writer.hpp"

#include <fmt/format.h>

#include <sstream>

namespace tomlio {

std::string basic_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) out += fmt::format("\\u{:04X}", static_cast<int>(c));
        else out += c;
    }
  }
  return out + '"';
}

std::string key_text(std::string_view key) {
  // An empty key must be quoted, because a bare key needs at least one character.
  const bool bare = !key.empty() && key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                          "0123456789_-") == std::string_view::npos;
  return bare ? std::string(key) : basic_string(key);
}

std::string value_text(const toml::node& value) {
  if (const auto* integer = value.as_integer()) return fmt::format("{}", integer->get());
  if (const auto* text = value.as_string()) return basic_string(text->get());
  std::ostringstream out;
  if (const auto* table = value.as_table()) {
    // The table is copied so that marking it inline leaves the caller's table untouched.
    toml::table inline_table = *table;
    inline_table.is_inline(true);
    out << toml::toml_formatter(inline_table);
  } else {
    out << toml::toml_formatter(value);
  }
  return out.str();
}

}  // namespace tomlio
