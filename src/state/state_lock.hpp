#pragma once
// One run at a time per state folder: a run that is about to change the folder (install, backup,
// state file) holds its lock until it is done, and a second run on the same folder waits.

#include <expected>
#include <filesystem>
#include <optional>

#include "errors/errors.hpp"
#include "platform/file_lock.hpp"

namespace virovudized {

// `.<folder name>.lock` in the state folder's parent (one dot only for a name that starts with
// one: `.zozevozezad.lock`), the folder's links and dots resolved. It
// lies beside the folder, never in it, so no copy or backup of the folder holds it. None for a
// folder without a name or a parent, such as "/".
std::optional<std::filesystem::path> state_lock_path(const std::filesystem::path& state_dir);

// Locks the state folder, saying once at INFO that it waits when another run holds it. The
// folders above the state folder are made first where missing, as the lock file lies in its
// parent. A folder without a place for the lock file fails with InvalidStateDir; a lock file that
// cannot be made or locked fails with FileErr naming it.
std::expected<platform::FileLock, LauncherError> lock_state_dir(const std::filesystem::path& state_dir);

}  // namespace virovudized
