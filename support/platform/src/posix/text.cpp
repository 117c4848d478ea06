#include "platform/text.hpp"

namespace platform {

// POSIX paths are bytes, and the launcher's text is UTF-8: both ways are the identity.
std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string utf8_of(const std::filesystem::path& path) { return path.native(); }

}  // namespace platform
