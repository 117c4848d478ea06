#pragma once
// Paths in the form the system's file calls take at any length.

#include <filesystem>

namespace platform {

// On Windows the extended-length form of the path made absolute (\\?\C:\... or
// \\?\UNC\server\share\...), with . and .. resolved and separators made backslashes by the
// system's own rules, which the calls take up to about 32 000 characters instead of 260; a path
// already in that form, a device path (\\.\...) and an empty one stay as they are. On POSIX the
// path itself.
std::filesystem::path extended_length_path(const std::filesystem::path& path);

}  // namespace platform
