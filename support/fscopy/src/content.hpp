#pragma once
// The system-specific half of the copy facility: a file's bytes copied, a file renamed, a file removed.

#include <cstddef>
#include <expected>
#include <filesystem>

#include "fscopy/error.hpp"

namespace fscopy::detail {

// The content of `from` into `to`, through a buffer of `buffer_size` where the system cannot copy
// by itself. A new file gets the permissions of `from` where the system has them; an existing file
// is replaced by a new one rather than written over, so other names of its old content keep it.
std::expected<void, Error> copy_content(const std::filesystem::path& from, const std::filesystem::path& to,
                                        std::size_t buffer_size);

// Renames `from` to `to`, giving it the permissions of the file it replaces; false when the file
// systems (or a linked destination) call for a copy instead.
bool rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

std::expected<void, Error> remove_file(const std::filesystem::path& path);

}  // namespace fscopy::detail
