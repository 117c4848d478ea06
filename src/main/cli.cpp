/*
 * Builds the launcher's command-line definition, with the global data and auth-server options and
 * five subcommands, and turns a parse's matches into a CliArgs record. The helpers flag and value
 * fill cli::Option in one field order, so every option is built the same way. command then picks
 * the record type from the matched subcommand's name and reads the same option names back. The
 * option names in the definition must match the ones read in launch_args, command and
 * parse_command_line, or the reads find nothing.
 */
#include "main/cli.hpp"

#include "build_settings.hpp"
#include "platform/text.hpp"

namespace virovudized::app {

namespace {

constexpr const char* login_user_help = "Which username to use on login";
constexpr const char* login_password_help =
    "Which password to use on login. Not recommended as it stored in CLI history in plain text";

// A flag has no short name, no value name and no default, so only its presence counts.
cli::Option flag(std::string name, std::string help) { return {std::move(name), std::nullopt, std::nullopt, std::nullopt, std::move(help)}; }

// The argument order differs from the record's: help comes before default_value here, while the
// braced list sets name, short name, value name, default and then help.
cli::Option value(std::string name, std::optional<char> short_name, std::string value_name,
                  std::optional<std::string> help, std::optional<std::string> default_value = std::nullopt) {
  return {std::move(name), short_name, std::move(value_name), std::move(default_value), std::move(help)};
}

cli::Subcommand register_subcommand() {
  return {"register", "Register new user",
          {value("user", 'u', "USER", std::nullopt), value("password", 'p', "PASSWORD", std::nullopt)}};
}

cli::Subcommand update_subcommand() {
  return {"update", "Check for updates and download new client", {flag("dry", "Don't download update, only check for it")}};
}

cli::Subcommand launch_subcommand() {
  return {"launch",
          "Launch game",
          {flag("offline", "Launch game without logging to server"),
           flag("no-update", "Launch game without checking update"),
           value("user", 'u', "USER", login_user_help),
           value("password", 'p', "PASSWORD", login_password_help),
           value("min-memory", std::nullopt, "MIN_MEMORY", "Minimum memory for Java", "512M"),
           value("max-memory", std::nullopt, "MAX_MEMORY", "Maximum memory for Java", "4096M"),
           value("additional-args", std::nullopt, "ADDITIONAL_ARGS", "Additional arguments for Java process"),
           value("java-path", std::nullopt, "JAVA_PATH",
                 "Path to java executable, by default launcher uses PATH to discover it"),
           flag("nix", "Launch nix shell before start")}};
}

cli::Subcommand signout_subcommand() {
  return {"signout", "Drop saved authentification", {flag("offline", "Don't request server, only forget local token")}};
}

cli::Subcommand change_password_subcommand() {
  return {"change-password",
          "Change password for user",
          {value("user", 'u', "USER", login_user_help),
           value("password", 'p', "PASSWORD", login_password_help),
           value("new-password", 'n', "NEW_PASSWORD",
                 "Which password to change to. Not recommended as it stored in CLI history in plain text")}};
}

// min-memory and max-memory are dereferenced without a check, relying on the "512M" and "4096M"
// defaults given in launch_subcommand; the other values stay optional.
LaunchArgs launch_args(const cli::OptionMatches& options) {
  return {.offline = options.flag("offline"),
          .no_update = options.flag("no-update"),
          .user = options.value("user"),
          .password = options.value("password"),
          .min_memory = *options.value("min-memory"),
          .max_memory = *options.value("max-memory"),
          .additional_args = options.value("additional-args"),
          .java_path = options.value("java-path"),
          .nix = options.flag("nix")};
}

Commands command(const std::string& name, const cli::OptionMatches& options) {
  if (name == "register") return RegisterCommand{options.value("user"), options.value("password")};
  if (name == "update") return UpdateCommand{options.flag("dry")};
  if (name == "launch") return LaunchCommand{launch_args(options)};
  if (name == "signout") return SignoutCommand{options.flag("offline")};
  // Any name not matched above becomes change-password, the fifth subcommand defined, so a new
  // subcommand needs its own branch before this line.
  return ChangePasswordCommand{options.value("user"), options.value("password"), options.value("new-password")};
}

}  // namespace

cli::Definition build_cli() {
  return {.name = "virovudized-cli",
          .version = build_settings::version,
          .author = build_settings::author,
          .about = std::string("Allows to launch Zozevozezad client and update it. See ") + build_settings::site_root,
          .options = {value("data", 'd', "DATA",
                            "Where to place client data. Default is USER_HOME/.zozevozezad for Linux and "
                            "./.zozevozezad for Windows"),
                      value("auth-server", std::nullopt, "AUTH_SERVER",
                            "URL to authentification server. You should specify the option only when there are some "
                            "DNS issues with default one",
                            build_settings::default_auth_server)},
          .subcommands = {register_subcommand(), update_subcommand(), launch_subcommand(), signout_subcommand(),
                          change_password_subcommand()}};
}

std::expected<CliArgs, EarlyExit> parse_command_line(const std::vector<std::string>& args) {
  auto matches = cli::parse(build_cli(), args);
  if (!matches) return std::unexpected(std::move(matches.error()));
  CliArgs parsed;
  // data stays empty when not given, so the later state-folder lookup picks its default; a given
  // value is converted from UTF-8 into a path.
  if (auto data = matches->options.value("data")) parsed.data = platform::path_from_utf8(*data);
  // Dereferenced directly because auth-server carries build_settings::default_auth_server as its
  // default.
  parsed.auth_server = *matches->options.value("auth-server");
  // With no subcommand, command stays empty, and dispatch then runs launch with
  // default_launch_args.
  if (matches->subcommand) parsed.command = command(*matches->subcommand, matches->subcommand_options);
  return parsed;
}

}  // namespace virovudized::app
