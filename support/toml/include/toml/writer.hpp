#pragma once
// Writing TOML text: the pieces of a document whose bytes are fixed, so written by hand rather than
// by toml++'s formatter.

#include <toml++/toml.h>

#include <string>
#include <string_view>

namespace tomlio {

// A TOML basic string: "\b \t \n \f \r \" \\" escaped, other control characters as \uXXXX.
std::string basic_string(std::string_view text);
// A key bare when it can be, else quoted.
std::string key_text(std::string_view key);
// A value as it stands right of "key = ".
std::string value_text(const toml::node& value);

}  // namespace tomlio
