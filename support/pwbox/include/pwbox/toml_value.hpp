#pragma once
// How a stored TOML value is named in a reading error: string "x", integer `1`, floating point `1.5`,
// boolean `true`, sequence, map.

#include <toml++/toml.h>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace pwbox {

std::string describe_value(const toml::node& value);

// "invalid type: {description}, expected {expected}"
std::string invalid_type(const toml::node& value, std::string_view expected);

// A TOML integer from 0 to `max`; `type_name` ("u32", "u64") names the expectation in the error.
std::expected<std::uint64_t, std::string> read_unsigned(const toml::node& value, std::uint64_t max,
                                                        std::string_view type_name);

}  // namespace pwbox
