#pragma once

#include <string>
#include <string_view>

namespace zip::detail {

// Code page 437 bytes as UTF-8 text.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace zip::detail
