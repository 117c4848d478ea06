/*
 * Turns a token already pulled from a Source into a scalar, or into an error naming what was found
 * and what was expected. Every error goes through the source's error_at, so a Tokenizer adds a
 * line and column and a ValueSource adds none. The readers take their first token from the caller
 * and pull nothing further themselves.
 */
#include "json/record.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "codec/quote.hpp"

namespace json {
namespace {

// The shortest text that reads back as `value`, laid out as Rust's ryu does: "1.0", "0.001", "1e300".
std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  char buffer[32];
  // Scientific form without a precision gives the shortest digits that read back as value, e.g.
  // 1234.5 becomes 1.2345e+03; 32 bytes hold any double in this form.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view text(buffer, end);
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const auto exponent_at = text.find('e');
  std::string digits;
  for (const char c : text.substr(0, exponent_at))
    if (c != '.') digits += c;
  int exponent = 0;
  const auto exponent_text = text.substr(exponent_at + 1);
  // The exponent may begin with '+', which from_chars rejects, so it is stepped over; a '-' is
  // parsed by from_chars itself.
  std::from_chars(exponent_text.data() + (exponent_text.front() == '+'), exponent_text.data() + exponent_text.size(),
                  exponent);
  const int length = static_cast<int>(digits.size());
  const int point = exponent + 1;  // digits before the decimal point
  // With 100.0: digits 1, point 3, so zeros pad it to 100.0; with 1234.5: digits 12345, point 4,
  // so the next branch splits it into 1234.5.
  if (point >= length && point <= 16) {
    out += digits + std::string(static_cast<std::size_t>(point - length), '0') + ".0";
  } else if (point > 0 && point <= 16) {
    const auto whole = static_cast<std::size_t>(point);
    out += digits.substr(0, whole) + "." + digits.substr(whole);
  } else if (point > -5 && point <= 0) {
    // With 0.001: digits 1, exponent -3, point -2, giving "0." plus two zeros plus 1.
    out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else {
    // Otherwise one digit, the rest after a point, and an exponent without '+' or padding: 1e20
    // (point 21) gives 1e20, 1.5e-7 gives 1.5e-7.
    out += digits.substr(0, 1);
    if (length > 1) out += "." + digits.substr(1);
    out += "e" + std::to_string(point - 1);
  }
  return out;
}

// serde_json places a failure about a container before its opening bracket, else after the value.
std::size_t offset_of(const Token& found) {
  const bool container = found.kind == TokenKind::BeginArray || found.kind == TokenKind::BeginObject;
  return container ? found.begin : found.end;
}

}  // namespace

std::string describe(const Token& found) {
  switch (found.kind) {
    case TokenKind::Null: return "null";
    case TokenKind::Bool: return fmt::format("boolean `{}`", found.bool_value);
    case TokenKind::Unsigned: return fmt::format("integer `{}`", found.unsigned_value);
    case TokenKind::Signed: return fmt::format("integer `{}`", found.signed_value);
    case TokenKind::Float: return fmt::format("floating point `{}`", format_float(found.float_value));
    case TokenKind::String:
    case TokenKind::Key: return "string " + codec::quoted(found.text);
    case TokenKind::BeginArray:
    case TokenKind::EndArray: return "sequence";
    case TokenKind::BeginObject:
    case TokenKind::EndObject: return "map";
  }
  return {};
}

Error invalid_type(const Source& source, const Token& found, std::string_view expected) {
  return source.error_at(fmt::format("invalid type: {}, expected {}", describe(found), expected), offset_of(found));
}

Error invalid_value(const Source& source, const Token& found, std::string_view expected) {
  return source.error_at(fmt::format("invalid value: {}, expected {}", describe(found), expected), offset_of(found));
}

Error invalid_length(const Source& source, const Token& at, std::size_t length, std::string_view expected) {
  // Always placed after the token `at`, even for a bracket, unlike invalid_type and invalid_value.
  return source.error_at(fmt::format("invalid length {}, expected {}", length, expected), at.end);
}

std::expected<std::string, Error> read_text(Source& source, const Token& first) {
  if (first.kind != TokenKind::String) return std::unexpected(invalid_type(source, first, "a string"));
  return std::string(first.text);
}

std::expected<bool, Error> read_bool(Source& source, const Token& first) {
  if (first.kind != TokenKind::Bool) return std::unexpected(invalid_type(source, first, "a boolean"));
  return first.bool_value;
}

std::expected<std::uint64_t, Error> read_u64(Source& source, const Token& first) {
  if (first.kind == TokenKind::Unsigned) return first.unsigned_value;
  // A negative integer is the right type with a value outside u64, so it is an invalid value; a
  // Float such as 1.0 is an invalid type.
  if (first.kind == TokenKind::Signed) return std::unexpected(invalid_value(source, first, "u64"));
  return std::unexpected(invalid_type(source, first, "u64"));
}

std::expected<std::int64_t, Error> read_i64(Source& source, const Token& first) {
  if (first.kind == TokenKind::Signed) return first.signed_value;
  if (first.kind == TokenKind::Unsigned) {
    // Any non-negative integer arrives as Unsigned, so one above i64's maximum, such as
    // 9223372036854775808, is an invalid value rather than wrapped.
    if (first.unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(first.unsigned_value);
    return std::unexpected(invalid_value(source, first, "i64"));
  }
  return std::unexpected(invalid_type(source, first, "i64"));
}

namespace detail {

std::string struct_text(std::string_view name) { return fmt::format("struct {}", name); }

std::string struct_length_text(std::string_view name, std::size_t fields) {
  return fmt::format("struct {} with {} elements", name, fields);
}

Error duplicate_field(const Source& source, const Token& key) {
  // Placed after the repeated key; missing_field below sits after the token that ended the record.
  return source.error_at(fmt::format("duplicate field `{}`", key.text), key.end);
}

Error missing_field(const Source& source, const Token& end, std::string_view key) {
  return source.error_at(fmt::format("missing field `{}`", key), end.end);
}

}  // namespace detail
}  // namespace json
