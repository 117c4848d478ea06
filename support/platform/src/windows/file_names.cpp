#include "platform/file_names.hpp"

namespace platform {

bool system_can_hold(std::string_view component) { return windows_can_hold(component); }

}  // namespace platform
