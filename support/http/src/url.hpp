#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "http/error.hpp"

namespace http {

// The absolute http or https URL in the parser's normal form, or the builder error that refuses it.
std::expected<std::string, Error> checked_url(std::string_view text);

}  // namespace http
