#pragma once
// Runs the one command that the command line names.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "main/cli.hpp"
#include "main/command_error.hpp"

namespace runtime {
class Runtime;
}

namespace virovudized::app {

using CommandResult = std::expected<void, CommandError>;
using DataPath = std::optional<std::filesystem::path>;

// The command bodies, one per subcommand, as the dispatcher hands them their arguments.
struct CommandBodies {
  std::function<CommandResult(const std::string& auth_server, const RegisterCommand&)> run_register;
  std::function<CommandResult(DataPath data, const std::string& auth_server, bool dry)> run_update;
  std::function<CommandResult(DataPath data, const std::string& auth_server, const LaunchArgs&)> run_launch;
  // Chooses the state folder from `data` first, then signs out.
  std::function<CommandResult(DataPath data, const std::string& auth_server, bool offline)> run_signout;
  std::function<CommandResult(const std::string& auth_server, const ChangePasswordCommand&)> run_change_password;
};

// The launch options used when no subcommand is given.
LaunchArgs default_launch_args();

CommandResult dispatch(CliArgs args, const CommandBodies& bodies);

// The launcher's own command bodies; `update` and `launch` spread their file work over `workers`.
CommandBodies launcher_commands(runtime::Runtime& workers);

}  // namespace virovudized::app
