#pragma once
// Unpacking the downloaded client archive into a new temporary folder.

#include <expected>

#include "errors/errors.hpp"
#include "tempfs/tempfs.hpp"

namespace virovudized {

// Unpacks every entry of the archive in `download` (any position) into a new temporary folder,
// which is removed again on any failure.
std::expected<tempfs::Folder, LauncherError> unpack_client(tempfs::File& download);

}  // namespace virovudized
