#pragma once
// What the temporary files and folders share.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/io_error.hpp"
#include "platform/text.hpp"

namespace tempfs::detail {

inline constexpr std::string_view temp_prefix = ".tmp";

// `prefix` and six random letters and digits.
std::string random_name(std::string_view prefix);
// Whether `name` has the form that `random_name` (`prefix`) gives.
bool is_random_name(std::string_view name, std::string_view prefix);

// Tries fresh random names in `folder` until `create` succeeds or fails otherwise than with a name
// already taken; gives the path created.
template <class Create>
std::expected<std::filesystem::path, platform::IoError> create_with_random_name(const std::filesystem::path& folder,
                                                                                std::string_view prefix, Create create) {
  for (;;) {
    auto path = folder / platform::path_from_utf8(random_name(prefix));
    auto created = create(path);
    if (created) return path;
    if (created.error().kind() != platform::IoKind::AlreadyExists) return std::unexpected(created.error());
  }
}

}  // namespace tempfs::detail
