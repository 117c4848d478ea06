#pragma once
// Files as the launcher opens and replaces them.

#include <cstddef>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"

namespace platform {

// A new or emptied file open for binary writing, not inherited by started programs; null with the
// OS error left for IoError::last_os_error when it cannot be opened.
std::FILE* open_for_writing(const std::filesystem::path& path);

// The whole content, or none when the file holds more than `limit` bytes (then at most
// `limit` + 1 bytes are read). Only a regular file is read: anything else (a folder, a FIFO, a
// device) fails at once, without waiting for a writer.
std::expected<std::optional<std::string>, IoError> read_file_up_to(const std::filesystem::path& path,
                                                                   std::size_t limit);

enum class FileAccess {
  Default,    // a new file as the process's file mode mask allows (on Windows: the folder's inherited ACL)
  OwnerOnly,  // read and write for the owner alone (0600), whatever the file's mode was; on Windows the
              // ACL inherited from the folder, which in the user's profile admits the user alone
};

// The file that writing through `path` reaches: links followed to their final target, which need
// not exist yet.
std::filesystem::path link_target(std::filesystem::path path);

// `prefix` followed by six random letters and digits: a name that is unlikely to exist yet.
std::string random_name(std::string_view prefix);
// Whether `name` has the form that random_name(`prefix`) gives.
bool is_random_name(std::string_view name, std::string_view prefix);

// A new name in the folder of `target` under which a replacement of `target` is written before it
// is renamed over it: "." + the target's name + ".virovudized-" + six random letters and digits +
// ".tmp", within the system's 255 bytes: of a longer name only its start is taken. The launcher's
// clean-up knows such names by is_temporary_sibling.
std::filesystem::path temporary_sibling(const std::filesystem::path& target);
bool is_temporary_sibling(const std::filesystem::path& file);

// Writes `content` to a new file beside `target` (beside the file a link names, for a link) under
// a temporary_sibling name, flushes it to disk and renames it over the target (MoveFileExW with write-through on Windows),
// so that readers see the old content or the new one, never a part. A read-only target is replaced
// as rename_over replaces one, and the new content keeps the attribute. Where no new file can be
// made there but the target itself is writable, the target is rewritten in place instead.
std::expected<void, IoError> replace_file(const std::filesystem::path& target, std::string_view content,
                                          FileAccess access);

}  // namespace platform
