#pragma once
// Forgetting the saved login: at the server too, unless offline.

#include <expected>
#include <filesystem>
#include <string>

#include "errors/errors.hpp"

namespace virovudized {

// How a sign-out without an error ended. A refusal has been logged as an ERROR line here, the
// login kept.
enum class SignOutEnd { Done, RefusedByServer };

std::expected<SignOutEnd, LauncherError> run_signout(const std::filesystem::path& state_dir, const std::string& auth_server,
                                               bool offline);

}  // namespace virovudized
