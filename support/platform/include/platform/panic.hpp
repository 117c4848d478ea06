#pragma once
// Failures that cannot be handled end the process here: a report on standard error, exit code 101,
// no closing pause.

#include <string_view>

namespace platform {

[[noreturn]] void panic(std::string_view message);

}  // namespace platform
