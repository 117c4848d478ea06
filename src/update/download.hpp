#pragma once
// Downloading the client archive into an anonymous temporary file, with a progress bar.

#include <expected>
#include <string_view>

#include "errors/errors.hpp"
#include "tempfs/tempfs.hpp"

namespace virovudized {

// GET on `link`; whatever body comes, whatever the status, ends up in the file, which is handed
// back open. An answer without a declared length is downloaded all the same, its bar without a
// total. RequestErr when the request or the body fails, FileErr when the file does.
std::expected<tempfs::File, LauncherError> download_client(std::string_view link);

}  // namespace virovudized
