#pragma once
// Forgetting the saved login: at the server too, unless offline.

#include <expected>
#include <filesystem>
#include <string>

#include "errors/errors.hpp"

namespace virovudized {

std::expected<void, LauncherError> run_signout(const std::filesystem::path& state_dir, const std::string& auth_server,
                                               bool offline);

}  // namespace virovudized
