#include "main/dispatch.hpp"

namespace virovudized::app {
namespace {

CommandResult not_built(const char* command) {
  return std::unexpected(
      platform::IoError::custom(platform::IoKind::Unsupported, std::string("the ") + command + " command is not available yet"));
}

}  // namespace

CommandBodies launcher_commands() {
  return {
      .run_register = [](const std::string&, const RegisterCommand&) { return not_built("register"); },
      .run_update = [](DataPath, const std::string&, bool) { return not_built("update"); },
      .run_launch = [](DataPath, const std::string&, const LaunchArgs&) { return not_built("launch"); },
      .run_signout = [](DataPath, const std::string&, bool) { return not_built("signout"); },
      .run_change_password = [](const std::string&, const ChangePasswordCommand&) { return not_built("change-password"); },
  };
}

}  // namespace virovudized::app
