#pragma once
// The login a game is started with: a stub offline, else renewed from the saved box or obtained
// from the server (registering an unknown user), then sealed and saved for the next launch.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "errors/errors.hpp"
#include "launch/prompts.hpp"
#include "platform/io_error.hpp"
#include "yggdrasil/profile.hpp"

namespace virovudized {

// The console prompts by default; tests answer them instead.
struct LoginPrompts {
  std::function<std::expected<std::string, platform::IoError>()> username = ask_username;
  std::function<std::expected<std::string, platform::IoError>(const std::string& prompt)> password = ask_password;
};

// Needs an installed client: ExpectedVersionInfo without the state folder or its state file.
// `user` and `password` stand in for their prompts where the flow allows it.
std::expected<yggdrasil::LastLogin, LauncherError> login(const std::string& auth_server,
                                                         const std::filesystem::path& state_dir,
                                                         const std::optional<std::string>& user,
                                                         const std::optional<std::string>& password, bool offline,
                                                         const LoginPrompts& prompts = {});

}  // namespace virovudized
