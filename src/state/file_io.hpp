#pragma once
// Size-limited whole-file reading and crash-safe replacement for the launcher's own small files.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"

namespace virovudized {

// The entry's status with links followed; absent when it cannot be read (missing, no access).
std::optional<std::filesystem::file_status> entry_status(const std::filesystem::path& path);

// The whole content, or none when the file holds more than `limit` bytes (then at most
// `limit` + 1 bytes are read).
std::expected<std::optional<std::string>, platform::IoError> read_file_up_to(const std::filesystem::path& path,
                                                                             std::size_t limit);

enum class FileAccess {
  Default,    // a new file as the process's file mode mask allows
  OwnerOnly,  // read and write for the owner alone (0600), whatever the file's mode was
};

// Writes `content` to a new file beside `target` (beside the file a link names, for a link),
// flushes it to disk and renames it over the target, so that readers see the old content or the
// new one, never a part. Where no new file can be made there but the target itself is writable,
// the target is rewritten in place instead.
std::expected<void, platform::IoError> replace_file(const std::filesystem::path& target, std::string_view content,
                                                    FileAccess access);

}  // namespace virovudized
