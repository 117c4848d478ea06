#pragma once
// The status of the launcher's own files as the state code looks at them.

#include <filesystem>
#include <optional>

namespace virovudized {

// The entry's status with links followed; absent when it cannot be read (missing, no access).
std::optional<std::filesystem::file_status> entry_status(const std::filesystem::path& path);

}  // namespace virovudized
