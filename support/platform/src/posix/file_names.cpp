#include "platform/file_names.hpp"

namespace platform {

bool system_can_hold(std::string_view) { return true; }

}  // namespace platform
