#pragma once
// A file's content copied, a file renamed over another, a file or a tree removed: the primitives of
// the copy facility. Read-only files are replaced and removed as POSIX does whatever the
// permissions: on Windows the read-only attribute is cleared first and kept by the new content.

#include <cstddef>
#include <expected>
#include <filesystem>

#include "platform/io_error.hpp"

namespace platform {

// Which of the two files a copy failed on, with the system's error.
struct CopyFailure {
  enum class Side { Source, Destination };
  Side side;
  IoError error;
};

// The content of `from` into `to`, through a buffer of `buffer_size` where the system cannot copy
// by itself. A new file gets the permissions (on Windows the read-only attribute) of `from`; an
// existing file is replaced by a new one
// with its old permissions rather than written over, so other names of its old content keep it. A
// linked destination is written through.
std::expected<void, CopyFailure> copy_file_content(const std::filesystem::path& from, const std::filesystem::path& to,
                                                   std::size_t buffer_size);

// Renames `from` to `to`, giving it the permissions of the plain file it replaces. Fails with the
// system's error, also where the file systems call for a copy instead, and for a destination that
// is no plain file (a folder: "Is a directory"; a link, which is not followed).
std::expected<void, IoError> rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

std::expected<void, IoError> remove_file(const std::filesystem::path& path);
// Removes a folder with everything in it, or a file; links are removed, never followed. Nothing to
// remove is no error.
std::expected<void, IoError> remove_tree(const std::filesystem::path& path);

}  // namespace platform
