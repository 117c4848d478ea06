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

std::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path);

// Writes `content` to a new file beside `target`, flushes it to disk and renames it over `target`
// (MoveFileExW with write-through on Windows), so that readers see the old content or the new
// one, never a part. The new file is created with the default permissions of its folder.
std::expected<void, IoError> replace_file(const std::filesystem::path& target, std::string_view content);

}  // namespace platform
