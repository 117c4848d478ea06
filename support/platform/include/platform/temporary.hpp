#pragma once
// The system's temporary folder, and the files and folders made in it that are the program's alone.

#include <expected>
#include <filesystem>
#include <functional>

#include "platform/descriptor.hpp"
#include "platform/io_error.hpp"

namespace platform {

// TMPDIR, else /tmp; on Windows GetTempPathW (TMP, else TEMP, ...), which ends with a separator.
std::filesystem::path system_temp_folder();

// A new folder that only its owner may enter (0700; on Windows the ACL inherited from the parent);
// an existing one is the AlreadyExists error.
std::expected<void, IoError> create_private_folder(const std::filesystem::path& path);

// An open read-write file in `folder` that has no name, or whose name goes when it is closed (on
// Windows, and where the file system cannot make unnamed files); `fresh_path` gives candidate
// names in the folder, asked again while a name is taken.
std::expected<Descriptor, IoError> open_anonymous_file(const std::filesystem::path& folder,
                                                       const std::function<std::filesystem::path()>& fresh_path);

}  // namespace platform
