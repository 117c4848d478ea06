#pragma once
// Starting the game: the login, then the client's start script in the state folder with the login,
// the metadata and the Java settings in its environment, waited for until it ends.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "errors/errors.hpp"
#include "platform/file_lock.hpp"
#include "platform/io_error.hpp"
#include "yggdrasil/meta.hpp"

namespace virovudized {

struct JavaOptions {
  std::string min_memory;
  std::string max_memory;
  std::string additional_args;  // empty when not given
  std::optional<std::string> java_path;
};

// A launch ends with a `LauncherError` up to the game's start; a failed wait for the game is the
// operating system's error itself.
using GameError = std::variant<LauncherError, platform::IoError>;

// Succeeds once the game's process has ended, whatever its exit code. `state_lock` is released
// once the login is saved, so other runs need not wait for the game.
std::expected<void, GameError> start_game(const std::string& auth_server, const std::filesystem::path& state_dir,
                                              const yggdrasil::MetaPayload& metadata, const JavaOptions& java,
                                              const std::optional<std::string>& user,
                                              const std::optional<std::string>& password, bool offline,
                                              platform::FileLock state_lock);

}  // namespace virovudized
