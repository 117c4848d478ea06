#pragma once
// The `update` command, and the launcher version line that `launch` writes as well.

#include <expected>
#include <filesystem>

#include "errors/errors.hpp"
#include "main/dispatch.hpp"
#include "platform/file_lock.hpp"
#include "yggdrasil/meta.hpp"

namespace virovudized::app {

// Parses the program's own version (a version that does not parse stops the program), then, only
// when INFO lines can be written at all, logs "Launcher update: {}" with the launcher version check.
void announce_launcher_version(const yggdrasil::MetaPayload& metadata);

// Before a command writes the client folder or starts the game: the state folder's lock, then the
// repair of what ended runs left in and beside it.
std::expected<platform::FileLock, LauncherError> lock_and_repair(const std::filesystem::path& state_dir);

// Metadata first (its failure ends the command before the state folder is chosen), then the state
// folder, the launcher version line and the client update.
CommandResult run_update(DataPath data, const std::string& auth_server, bool dry, runtime::Runtime& workers);

}  // namespace virovudized::app
