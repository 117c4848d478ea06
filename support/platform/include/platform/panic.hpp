#pragma once
// Failures that cannot be handled end the process here: a report on standard error, exit code 101,
// no closing pause.

#include <string_view>

namespace platform {

[[noreturn]] void panic(std::string_view message);

// From then on, an allocation that fails panics with "out of memory" instead of throwing
// std::bad_alloc, which would end the process by an abort. Called once, at process start.
void panic_on_out_of_memory();

}  // namespace platform
