#pragma once
// Reading typed fields out of toml++ values with the record readers' messages ("missing field `id`",
// "invalid type: integer `1`, expected a string").

#include <toml++/toml.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tomlio {

// A reading failure's text.
template <class T>
using Read = std::expected<T, std::string>;

// Appends " for key `{path}`" and " at line {} column {}" where the value's place is known.
std::string located(std::string message, std::string_view key_path, const toml::node& value);
std::string missing_field(std::string_view key);
std::string join_key(std::string_view table_path, std::string_view key);

// How a value is named in a reading error: string "x", integer `1`, floating point `1.5`,
// boolean `true`, sequence, map.
std::string describe_value(const toml::node& value);
// "invalid type: {description}, expected {expected}"
std::string invalid_type(const toml::node& value, std::string_view expected);

Read<std::string> read_string(const toml::node& value);
Read<bool> read_bool(const toml::node& value);
// A TOML integer from 0 to `max`; `type_name` ("u32", "u64") names the expectation in the error.
Read<std::uint64_t> read_unsigned(const toml::node& value, std::uint64_t max, std::string_view type_name);
Read<std::uint64_t> read_u64(const toml::node& value);
Read<std::vector<unsigned char>> read_hex(const toml::node& value);

}  // namespace tomlio
