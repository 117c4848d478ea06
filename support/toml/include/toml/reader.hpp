#pragma once
// Reading a TOML document with toml++, bounded in size and nesting, its faults in the record
// readers' words.

#include <toml++/toml.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "toml/fields.hpp"

namespace tomlio {

// The largest document read: the state file and the sealed login are a few hundred bytes.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{1} << 20;
std::string too_large_message();

// Deepest nesting accepted: table header parts, key parts, inline tables and arrays together.
inline constexpr std::size_t kMaxNesting = 100;

// Parses one document of at most kMaxDocumentBytes; a syntax error reads as toml++'s description
// with its line and column, a repeated key as "duplicate field `{}`", nesting deeper than
// kMaxNesting as "nesting deeper than 100 levels".
Read<toml::table> parse_document(std::string_view text);

}  // namespace tomlio
