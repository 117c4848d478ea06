/*
 * POSIX paths need no long-path prefix, so the path is returned unchanged.
 */
#include "platform/system_path.hpp"

namespace platform {

std::filesystem::path extended_length_path(const std::filesystem::path& path) { return path; }

}  // namespace platform
