#pragma once
// What the temporary files and folders share.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file.hpp"
#include "platform/io_error.hpp"
#include "platform/text.hpp"

namespace tempfs::detail {

inline constexpr std::string_view temp_prefix = ".tmp";

// Tries fresh random names in `folder` until `create` succeeds or fails otherwise than with a name
// already taken; gives the path created.
template <class Create>
std::expected<std::filesystem::path, platform::IoError> create_with_random_name(const std::filesystem::path& folder,
                                                                                std::string_view prefix, Create create) {
  for (;;) {
    auto path = folder / platform::path_from_utf8(platform::random_name(prefix));
    auto created = create(path);
    if (created) return path;
    if (created.error().kind() != platform::IoKind::AlreadyExists) return std::unexpected(created.error());
  }
}

}  // namespace tempfs::detail
