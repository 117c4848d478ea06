#pragma once
// The launch command, which is also what runs without a subcommand.

#include <string>

#include "main/cli.hpp"
#include "main/dispatch.hpp"

namespace virovudized::app {

CommandResult run_launch(DataPath data, const std::string& auth_server, const LaunchArgs& args,
                         runtime::Runtime& workers);

}  // namespace virovudized::app
