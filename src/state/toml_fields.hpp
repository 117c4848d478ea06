#pragma once
// Reading typed fields out of toml++ values with record-reader messages ("missing field `id`",
// "invalid type: integer `1`, expected a string"), and writing TOML text.

#include <toml++/toml.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "errors/errors.hpp"

namespace virovudized::toml_fields {

// A reading failure's text.
template <class T>
using Read = std::expected<T, std::string>;

// The largest document read: the state file and the sealed login are a few hundred bytes.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{1} << 20;
std::string too_large_message();

// Parses one document of at most kMaxDocumentBytes; a syntax error reads as toml++'s description
// with its line and column, a repeated key as "duplicate field `{}`".
std::expected<toml::table, TomlError> parse_document(std::string_view text);

// Appends " for key `{path}`" and " at line {} column {}" where the value's place is known.
std::string located(std::string message, std::string_view key_path, const toml::node& value);
std::string missing_field(std::string_view key);
std::string join_key(std::string_view table_path, std::string_view key);

Read<std::string> read_string(const toml::node& value);
Read<bool> read_bool(const toml::node& value);
Read<std::uint64_t> read_u64(const toml::node& value);
Read<std::vector<unsigned char>> read_hex(const toml::node& value);

// A TOML basic string: "\b \t \n \f \r \" \\" escaped, other control characters as \uXXXX.
std::string basic_string(std::string_view text);
// A key bare when it can be, else quoted.
std::string key_text(std::string_view key);
// A value as it stands right of "key = ".
std::string value_text(const toml::node& value);

}  // namespace virovudized::toml_fields
