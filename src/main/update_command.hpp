#pragma once
// The `update` command, and the launcher version line that `launch` writes as well.

#include "main/dispatch.hpp"
#include "yggdrasil/meta.hpp"

namespace virovudized::app {

// Parses the program's own version (a version that does not parse stops the program), then, only
// when INFO lines can be written at all, logs "Launcher update: {}" with the launcher version check.
void announce_launcher_version(const yggdrasil::MetaPayload& metadata);

// Metadata first (its failure ends the command before the state folder is chosen), then the state
// folder, the launcher version line and the client update.
CommandResult run_update(DataPath data, const std::string& auth_server, bool dry, runtime::Runtime& workers);

}  // namespace virovudized::app
