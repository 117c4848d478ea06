#pragma once
// Unpacking the downloaded client archive into a new temporary folder.

#include <expected>

#include "errors/errors.hpp"
#include "runtime/runtime.hpp"
#include "tempfs/tempfs.hpp"

namespace virovudized {

// Unpacks every entry of the archive in `download` (any position) into a new temporary folder,
// which is removed again on any failure. The files are written on `workers`.
std::expected<tempfs::Folder, LauncherError> unpack_client(tempfs::File& download, runtime::Runtime& workers);

}  // namespace virovudized
