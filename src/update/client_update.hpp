#pragma once
// Keeping the client in the state folder at the version the server names: download, unpack,
// backup, copy, and the version recorded in the state file.

#include <expected>
#include <filesystem>
#include <optional>

#include "backup/backup.hpp"
#include "errors/errors.hpp"
#include "runtime/runtime.hpp"
#include "semver/version.hpp"
#include "yggdrasil/meta.hpp"

namespace virovudized {

// Versions compare without their build identifiers; any other difference installs.
ClientInstall install_decision(const std::optional<semver::Version>& installed, const semver::Version& server);

// What runs that ended unfinished left in and beside the client folder is undone (see
// install/record.hpp). Every command that writes the client folder or starts the game calls it
// first, under the state lock; a dry run does not.
std::expected<void, LauncherError> repair_client(const std::filesystem::path& state_dir);

// Brings the client in `state_dir` to the metadata's client version. A dry run stops after the
// unpacking and keeps the unpacked folder (named in the log) when INFO lines can be written.
// An install records the new version without a saved login. Unpacking, backup and copy spread
// their files over `workers`.
std::expected<void, LauncherError> update_client(const std::filesystem::path& state_dir,
                                                 const yggdrasil::MetaPayload& metadata, bool dry,
                                                 runtime::Runtime& workers);

}  // namespace virovudized
