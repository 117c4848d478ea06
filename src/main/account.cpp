/*
 * Runs the register and change-password commands. Each takes its user name and passwords from the
 * options when they are given, and otherwise from the console prompts in the order the code asks
 * for them. A password that must be typed twice is compared before any request is sent. outcome
 * then turns the server's answer into the command result, logging a success line only when no
 * error record came back.
 */
#include "main/account.hpp"

#include "launch/prompts.hpp"
#include "log/log.hpp"
#include "yggdrasil_client/endpoints.hpp"

namespace virovudized::app {
namespace {

constexpr const char* target = "virovudized_cli";

// The option's value, else the prompt's answer.
std::expected<std::string, platform::IoError> given_or_username(const std::optional<std::string>& given) {
  if (given) return *given;
  return ask_username();
}

std::expected<std::string, platform::IoError> given_or_password(const std::optional<std::string>& given,
                                                                const char* prompt) {
  if (given) return *given;
  return ask_password(prompt);
}

// The password and its repetition; an option's value serves as both.
std::expected<std::string, CommandError> repeated_password(const std::optional<std::string>& given,
                                                           const char* prompt, const char* repeat_prompt) {
  // When the option is given, both calls return the same value, so the comparison always passes;
  // otherwise two prompts are read in turn. Example: typing "a1" then "a2" gives
  // PasswordsAreNotMatched, and no request is sent.
  auto first = given_or_password(given, prompt);
  if (!first) return std::unexpected(first.error());
  auto second = given_or_password(given, repeat_prompt);
  if (!second) return std::unexpected(second.error());
  if (*first != *second) return std::unexpected(LauncherError(LauncherError::PasswordsAreNotMatched{}));
  return *first;
}

// A null answer is success and logs `success_line`; the server's error record is the command's error.
CommandResult outcome(std::expected<std::variant<std::monostate, yggdrasil::Error>, http::Error> answer,
                      const char* success_line) {
  if (!answer) return std::unexpected(answer.error());
  // A refusal carries the server's error record, which becomes the command's error and supplies
  // its message.
  if (auto* refused = std::get_if<yggdrasil::Error>(&*answer)) return std::unexpected(std::move(*refused));
  LOG_INFO(target, "{}", success_line);
  return {};
}

}  // namespace

CommandResult run_register(const std::string& auth_server, const RegisterCommand& command) {
  auto user = given_or_username(command.user);
  if (!user) return std::unexpected(user.error());
  auto password = repeated_password(command.password, "Password: ", "Repeat password: ");
  if (!password) return std::unexpected(password.error());
  return outcome(yggdrasil_client::register_user(auth_server, *user, *password), "Registered!");
}

CommandResult run_change_password(const std::string& auth_server, const ChangePasswordCommand& command) {
  // The prompt order is user name, current password, then the new password twice; each option that
  // is given skips only its own prompts.
  auto user = given_or_username(command.user);
  if (!user) return std::unexpected(user.error());
  auto password = given_or_password(command.password, "Password: ");
  if (!password) return std::unexpected(password.error());
  auto new_password = repeated_password(command.new_password, "New password: ", "Repeat new password: ");
  if (!new_password) return std::unexpected(new_password.error());
  return outcome(yggdrasil_client::change_password(auth_server, *user, *password, *new_password), "Password changed");
}

}  // namespace virovudized::app
