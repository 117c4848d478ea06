/*
 * Formats TOML values for reading errors and reads bounded unsigned integers. It yields texts such
 * as "invalid type: string "x", expected u32" or "invalid value: integer `-1`, expected u32".
 */
#include "pwbox/toml_value.hpp"

#include <fmt/format.h>

#include "codec/quote.hpp"

namespace pwbox {
namespace {

std::string float_text(double value) {
  std::string text = fmt::format("{}", value);
  // "1e+20" keeps its exponent, and "inf" and "nan" are caught by the n, so only plain digit runs
  // gain the suffix.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // "1.0", as "1" would read as an integer
  return text;
}

}  // namespace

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
    case toml::node_type::none: break;
  }
  // Reached only for a node of type none.
  return "unit value";
}

std::string invalid_type(const toml::node& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_value(value), expected);
}

std::expected<std::uint64_t, std::string> read_unsigned(const toml::node& value, std::uint64_t max,
                                                        std::string_view type_name) {
  const auto* integer = value.as_integer();
  if (!integer) return std::unexpected(invalid_type(value, type_name));
  const std::int64_t number = integer->get();
  // The sign test comes first, since casting a negative int64 to unsigned would wrap it to a huge
  // value that could pass the max test.
  if (number < 0 || static_cast<std::uint64_t>(number) > max)
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", number, type_name));
  return static_cast<std::uint64_t>(number);
}

}  // namespace pwbox
