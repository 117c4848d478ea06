#pragma once
// Whole-file reading and crash-safe replacement for the launcher's own small files.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"

namespace virovudized {

// The entry's status with links followed; absent when it cannot be read (missing, no access).
std::optional<std::filesystem::file_status> entry_status(const std::filesystem::path& path);

std::expected<std::string, platform::IoError> read_whole_file(const std::filesystem::path& path);

// Writes `content` to a new file beside `target`, flushes it to disk and renames it over `target`,
// so that readers see the old content or the new one, never a part.
std::expected<void, platform::IoError> replace_file(const std::filesystem::path& target, std::string_view content);

}  // namespace virovudized
