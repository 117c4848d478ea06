/*
 * Wires the launcher's command bodies for the dispatcher. register and change-password are passed
 * as they are, update and launch get the shared worker runtime, and signout first resolves and
 * locks the state folder. The lambdas hold workers by reference, so the Runtime must outlive the
 * returned bodies.
 */
#include "launch/signout.hpp"
#include "main/account.hpp"
#include "main/dispatch.hpp"
#include "main/launch_command.hpp"
#include "main/update_command.hpp"
#include "state/state_dir.hpp"
#include "state/state_lock.hpp"

namespace virovudized::app {
CommandBodies launcher_commands(runtime::Runtime& workers) {
  return {
      .run_register = run_register,
      .run_update = [&workers](DataPath data, const std::string& auth_server, bool dry) {
        return run_update(std::move(data), auth_server, dry, workers);
      },
      .run_launch = [&workers](DataPath data, const std::string& auth_server, const LaunchArgs& args) {
        return run_launch(std::move(data), auth_server, args, workers);
      },
      .run_signout = [](DataPath data, const std::string& auth_server, bool offline) -> CommandResult {
        auto state_dir = resolve_state_dir(data);
        if (!state_dir) return std::unexpected(state_dir.error());
        // state_lock lives until the lambda returns, so the lock covers the whole load, server
        // request and save of run_signout.
        const auto state_lock = lock_state_dir(*state_dir);
        if (!state_lock) return std::unexpected(state_lock.error());
        auto done = run_signout(*state_dir, auth_server, offline);
        if (!done) return std::unexpected(done.error());
        // run_signout has already logged the refusal, so it becomes ReportedFailure, whose message
        // is empty and is not logged again by the command-line runner.
        if (*done == SignOutEnd::RefusedByServer) return std::unexpected(ReportedFailure{});
        return {};
      },
      .run_change_password = run_change_password,
  };
}

}  // namespace virovudized::app
