#pragma once
// The launcher's command line: its definition and the records a parse yields.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/parser.hpp"

namespace virovudized::app {

struct LaunchArgs {
  bool offline = false;
  bool no_update = false;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::string min_memory = "512M";
  std::string max_memory = "4096M";
  std::optional<std::string> additional_args;
  std::optional<std::string> java_path;
  bool nix = false;
  bool operator==(const LaunchArgs&) const = default;
};

struct RegisterCommand {
  std::optional<std::string> user;
  std::optional<std::string> password;
  bool operator==(const RegisterCommand&) const = default;
};
struct UpdateCommand {
  bool dry = false;
  bool operator==(const UpdateCommand&) const = default;
};
struct LaunchCommand {
  LaunchArgs args;
  bool operator==(const LaunchCommand&) const = default;
};
struct SignoutCommand {
  bool offline = false;
  bool operator==(const SignoutCommand&) const = default;
};
struct ChangePasswordCommand {
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::optional<std::string> new_password;
  bool operator==(const ChangePasswordCommand&) const = default;
};
using Commands = std::variant<RegisterCommand, UpdateCommand, LaunchCommand, SignoutCommand, ChangePasswordCommand>;

struct CliArgs {
  std::optional<std::filesystem::path> data;
  std::string auth_server;
  std::optional<Commands> command;
  bool operator==(const CliArgs&) const = default;
};

// When the command line asks for help or the version, or does not fit: the text to print, where,
// and the exit code. No command runs then.
using EarlyExit = cli::EarlyExit;

// The launcher's options and subcommands with their help texts.
cli::Definition build_cli();

// `args` are the argument words with the program's path first, as the platform gives them.
std::expected<CliArgs, EarlyExit> parse_command_line(const std::vector<std::string>& args);

}  // namespace virovudized::app
