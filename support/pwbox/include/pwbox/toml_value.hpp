#pragma once
// How a stored TOML value is named in a reading error: string "x", integer `1`, floating point `1.5`,
// boolean `true`, sequence, map.

#include <toml++/toml.h>

#include <string>
#include <string_view>

namespace pwbox {

std::string describe_value(const toml::node& value);

// "invalid type: {description}, expected {expected}"
std::string invalid_type(const toml::node& value, std::string_view expected);

}  // namespace pwbox
