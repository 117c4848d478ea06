/*
 * Sends the parsed command to its body. With no subcommand, launch runs with the default options;
 * otherwise CommandRunner is visited over the Commands variant and calls the matching body with
 * that subcommand's fields.
 */
#include "main/dispatch.hpp"

#include <utility>

namespace virovudized::app {
namespace {

// Hands one subcommand its fields; `data` moves into the commands that use it.
struct CommandRunner {
  const CommandBodies& bodies;
  // Held by value and moved out by whichever operator runs; std::visit calls exactly one, so it is
  // moved at most once.
  DataPath data;
  const std::string& auth_server;

  CommandResult operator()(const RegisterCommand& command) { return bodies.run_register(auth_server, command); }
  CommandResult operator()(const UpdateCommand& command) {
    return bodies.run_update(std::move(data), auth_server, command.dry);
  }
  CommandResult operator()(const LaunchCommand& command) {
    return bodies.run_launch(std::move(data), auth_server, command.args);
  }
  CommandResult operator()(const SignoutCommand& command) {
    return bodies.run_signout(std::move(data), auth_server, command.offline);
  }
  CommandResult operator()(const ChangePasswordCommand& command) {
    return bodies.run_change_password(auth_server, command);
  }
};

}  // namespace

LaunchArgs default_launch_args() {
  LaunchArgs args;
  // An empty string rather than no value; java_options reads either one through value_or(""), so
  // the Java options come out the same.
  args.additional_args = std::string();
  return args;
}

CommandResult dispatch(CliArgs args, const CommandBodies& bodies) {
  if (!args.command) return bodies.run_launch(std::move(args.data), args.auth_server, default_launch_args());
  // auth_server is kept as a reference to args.auth_server, which lives until dispatch returns,
  // after the body has run.
  return std::visit(CommandRunner{bodies, std::move(args.data), args.auth_server}, *args.command);
}

}  // namespace virovudized::app
