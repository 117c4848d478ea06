#pragma once
// The account commands of the command layer: registering a user and changing a password.

#include <string>

#include "main/cli.hpp"
#include "main/dispatch.hpp"

namespace virovudized::app {

CommandResult run_register(const std::string& auth_server, const RegisterCommand& command);
CommandResult run_change_password(const std::string& auth_server, const ChangePasswordCommand& command);

}  // namespace virovudized::app
