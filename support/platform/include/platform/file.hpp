#pragma once
// Files as the launcher opens and replaces them.

#include <cstdio>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"

namespace platform {

// A new or emptied file open for binary writing, not inherited by started programs; null with the
// OS error left for IoError::last_os_error when it cannot be opened.
std::FILE* open_for_writing(const std::filesystem::path& path);

}  // namespace platform
