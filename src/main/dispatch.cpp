#include "main/dispatch.hpp"

#include <utility>

namespace virovudized::app {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

LaunchArgs default_launch_args() {
  LaunchArgs args;
  args.additional_args = std::string();
  return args;
}

CommandResult dispatch(CliArgs args, const CommandBodies& bodies) {
  if (!args.command) return bodies.run_launch(std::move(args.data), args.auth_server, default_launch_args());
  const std::string& auth_server = args.auth_server;
  return std::visit(
      Overloaded{
          [&](const RegisterCommand& command) { return bodies.run_register(auth_server, command); },
          [&](const UpdateCommand& command) { return bodies.run_update(std::move(args.data), auth_server, command.dry); },
          [&](const LaunchCommand& command) { return bodies.run_launch(std::move(args.data), auth_server, command.args); },
          [&](const SignoutCommand& command) {
            return bodies.run_signout(std::move(args.data), auth_server, command.offline);
          },
          [&](const ChangePasswordCommand& command) { return bodies.run_change_password(auth_server, command); },
      },
      *args.command);
}

}  // namespace virovudized::app
