#pragma once
// The system-specific half of the copy facility: a file's bytes copied, a file removed.

#include <cstddef>
#include <expected>
#include <filesystem>

#include "fscopy/error.hpp"

namespace fscopy::detail {

// The content of `from` into `to` (created or emptied, with the permissions of `from` where the
// system has them), through a buffer of `buffer_size` where the system cannot copy by itself.
std::expected<void, Error> copy_content(const std::filesystem::path& from, const std::filesystem::path& to,
                                        std::size_t buffer_size);

std::expected<void, Error> remove_file(const std::filesystem::path& path);

}  // namespace fscopy::detail
