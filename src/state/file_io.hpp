#pragma once
// Size-limited whole-file reading and crash-safe replacement for the launcher's own small files.

#include <filesystem>
#include <optional>

#include "platform/file.hpp"

namespace virovudized {

// The entry's status with links followed; absent when it cannot be read (missing, no access).
std::optional<std::filesystem::file_status> entry_status(const std::filesystem::path& path);

// Reading with a size limit, and replacement that follows links and falls back to rewriting in
// place, are the platform's (see platform/file.hpp).
using platform::FileAccess;
using platform::read_file_up_to;
using platform::replace_file;

}  // namespace virovudized
