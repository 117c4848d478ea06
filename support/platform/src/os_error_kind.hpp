#pragma once
// The kind of an OS error, decided by its standard condition so that both systems agree.

#include <system_error>

#include "platform/io_error.hpp"

namespace platform {

IoKind kind_of_condition(std::errc condition);

}  // namespace platform
