/*
 * Turns toml++ nodes into typed values and reports failures as text: a wrong type as "invalid
 * type: …, expected …" and an integer out of range as "invalid value: …". located adds the key
 * path and the source position. describe_value names each kind of node for these messages, and
 * read_u64 calls read_unsigned with the full 64-bit maximum.
 */
#include "toml/fields.hpp"

#include <fmt/format.h>

#include <limits>

#include "codec/hex.hpp"
#include "codec/quote.hpp"

namespace tomlio {
namespace {

std::string float_text(double value) {
  std::string text = fmt::format("{}", value);
  // Example: 2.0 formats as "2" and becomes "2.0"; 1e300 holds an "e", and the "n" catches inf and
  // nan, so these stay as they are.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // "1.0", as "1" would read as an integer
  return text;
}

}  // namespace

std::string located(std::string message, std::string_view key_path, const toml::node& value) {
  if (!key_path.empty()) message += fmt::format(" for key `{}`", key_path);
  // A node with no known source position, such as one built in code, gets no place.
  if (const auto& begin = value.source().begin; begin)
    message += fmt::format(" at line {} column {}", begin.line, begin.column);
  return message;
}

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string join_key(std::string_view table_path, std::string_view key) {
  // Example: table "a.b" and key "c" give "a.b.c"; at the top level the key stands alone.
  return table_path.empty() ? std::string(key) : fmt::format("{}.{}", table_path, key);
}

std::string describe_value(const toml::node& value) {
  switch (value.type()) {
    case toml::node_type::string: return "string " + codec::quoted(value.as_string()->get());
    case toml::node_type::integer: return fmt::format("integer `{}`", value.as_integer()->get());
    case toml::node_type::floating_point: return fmt::format("floating point `{}`", float_text(value.as_floating_point()->get()));
    case toml::node_type::boolean: return fmt::format("boolean `{}`", value.as_boolean()->get());
    case toml::node_type::array: return "sequence";
    case toml::node_type::table: return "map";
    case toml::node_type::date:
    case toml::node_type::time:
    case toml::node_type::date_time: return "datetime";
    // none leaves the switch and is described as a unit value.
    case toml::node_type::none: break;
  }
  return "unit value";
}

std::string invalid_type(const toml::node& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_value(value), expected);
}

Read<std::string> read_string(const toml::node& value) {
  if (const auto* text = value.as_string()) return text->get();
  return std::unexpected(invalid_type(value, "a string"));
}

Read<bool> read_bool(const toml::node& value) {
  if (const auto* flag = value.as_boolean()) return flag->get();
  return std::unexpected(invalid_type(value, "a boolean"));
}

Read<std::uint64_t> read_unsigned(const toml::node& value, std::uint64_t max, std::string_view type_name) {
  const auto* integer = value.as_integer();
  if (!integer) return std::unexpected(invalid_type(value, type_name));
  const std::int64_t number = integer->get();
  // Negative numbers are refused before the cast, which would otherwise turn them into huge
  // values; e.g. -1 with max 4294967295 and "u32" gives "invalid value: integer `-1`, expected
  // u32".
  if (number < 0 || static_cast<std::uint64_t>(number) > max)
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", number, type_name));
  return static_cast<std::uint64_t>(number);
}

Read<std::uint64_t> read_u64(const toml::node& value) {
  // With the full u64 maximum only negative numbers fail the range check, since a TOML integer is
  // read as an int64.
  return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Read<std::vector<unsigned char>> read_hex(const toml::node& value) {
  const auto* text = value.as_string();
  if (!text) return std::unexpected(invalid_type(value, "hex-encoded byte array"));
  auto bytes = codec::hex_decode(text->get());
  // A decoding failure comes back as the codec's own message, without the invalid type wording.
  if (!bytes) return std::unexpected(bytes.error().message());
  return std::move(*bytes);
}

}  // namespace tomlio
