/*
 * Turns text into a toml++ table behind a size cap and a structure check, and words reading
 * failures the way record readers do. The read_ helpers give a field's value or a message, which
 * callers can extend with located and a key path built by join_key; basic_string, key_text and
 * value_text go the other way, writing TOML text.
 */
#include "state/toml_fields.hpp"

#include <fmt/format.h>

#include <limits>
#include <sstream>

#include "codec/hex.hpp"
#include "pwbox/toml_value.hpp"
#include "state/toml_guard.hpp"

namespace virovudized::toml_fields {

std::string too_large_message() { return fmt::format("larger than {} bytes", kMaxDocumentBytes); }

std::expected<toml::table, TomlError> parse_document(std::string_view text) {
  // The size is checked first, so an oversized text is never scanned; the structure check runs
  // before toml++, so its message is the one reported.
  if (text.size() > kMaxDocumentBytes) return std::unexpected(TomlError{too_large_message()});
  if (auto fault = find_structure_fault(text)) return std::unexpected(TomlError{std::move(*fault)});
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    const auto& begin = error.source().begin;
    return std::unexpected(
        TomlError{fmt::format("{} at line {} column {}", error.description(), begin.line, begin.column)});
  }
}

std::string located(std::string message, std::string_view key_path, const toml::node& value) {
  if (!key_path.empty()) message += fmt::format(" for key `{}`", key_path);
  if (const auto& begin = value.source().begin; begin)
    message += fmt::format(" at line {} column {}", begin.line, begin.column);
  return message;
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string join_key(std::string_view table_path, std::string_view key) {
  return table_path.empty() ? std::string(key) : fmt::format("{}.{}", table_path, key);
}

Read<std::string> read_string(const toml::node& value) {
  if (const auto* text = value.as_string()) return text->get();
  return std::unexpected(pwbox::invalid_type(value, "a string"));
}

Read<bool> read_bool(const toml::node& value) {
  if (const auto* flag = value.as_boolean()) return flag->get();
  return std::unexpected(pwbox::invalid_type(value, "a boolean"));
}

Read<std::uint64_t> read_u64(const toml::node& value) {
  return pwbox::read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Read<std::vector<unsigned char>> read_hex(const toml::node& value) {
  const auto* text = value.as_string();
  if (!text) return std::unexpected(pwbox::invalid_type(value, "hex-encoded byte array"));
  auto bytes = codec::hex_decode(text->get());
  if (!bytes) return std::unexpected(bytes.error().message());
  return std::move(*bytes);
}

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
  // Only ASCII letters, digits, underscore and hyphen may stay bare; "a.b" comes back quoted.
  const bool bare = !key.empty() && key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                          "0123456789_-") == std::string_view::npos;
  return bare ? std::string(key) : basic_string(key);
}

std::string value_text(const toml::node& value) {
  if (const auto* integer = value.as_integer()) return fmt::format("{}", integer->get());
  if (const auto* text = value.as_string()) return basic_string(text->get());
  std::ostringstream out;
  if (const auto* table = value.as_table()) {
    // A copy is marked inline so it prints on one line, as { a = 1 }, fit to stand right of "key =
    // ".
    toml::table inline_table = *table;
    inline_table.is_inline(true);
    out << toml::toml_formatter(inline_table);
  } else {
    out << toml::toml_formatter(value);
  }
  return out.str();
}

}  // namespace virovudized::toml_fields
