#pragma once
// Starting the game: the login, then the client's start script in the state folder with the login,
// the metadata and the Java settings in its environment, waited for until it ends.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "errors/errors.hpp"
#include "platform/io_error.hpp"
#include "yggdrasil/meta.hpp"

namespace virovudized {

struct JavaOptions {
  std::string min_memory;
  std::string max_memory;
  std::string additional_args;  // empty when not given
  std::optional<std::string> java_path;
};

// A failed login or process start, or the operating system's error of the wait for the game.
using GameError = std::variant<LauncherError, platform::IoError>;

// Succeeds once the game's process has ended, whatever its exit code.
std::expected<void, GameError> start_game(const std::string& auth_server, const std::filesystem::path& state_dir,
                                              const yggdrasil::MetaPayload& metadata, const JavaOptions& java,
                                              const std::optional<std::string>& user,
                                              const std::optional<std::string>& password, bool offline);

}  // namespace virovudized
