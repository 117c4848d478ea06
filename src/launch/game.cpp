/*
 * Logs the player in, then runs the client's start script under the system command interpreter and
 * waits for it to end. start_game calls login first. start_script then finds the interpreter from
 * the inherited PATH and the launcher's own folder, and makes its path absolute. game_variables
 * adds the login, the base64 metadata and the Java settings to the child's environment, and the
 * child runs in the state folder. A failure to start becomes FileErr inside LauncherError, while a
 * failure after the start reaches the caller as the bare IoError.
 */
#include "launch/game.hpp"

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/base64.hpp"
#include "launch/login.hpp"
#include "platform/process.hpp"
#include "platform/system.hpp"

namespace virovudized {
namespace {

using Variable = std::pair<std::string, std::string>;

// The metadata's JSON text, base64-encoded byte by byte, becomes the PREFETCH value.
std::string metadata_text(const yggdrasil::MetaPayload& metadata) {
  const std::string json = yggdrasil::write_meta_payload(metadata);
  return codec::base64_encode(std::span(reinterpret_cast<const unsigned char*>(json.data()), json.size()));
}

// In the order the game's scripts know them.
std::vector<Variable> game_variables(const yggdrasil::LastLogin& login, const yggdrasil::MetaPayload& metadata,
                                     const JavaOptions& java) {
  return {
      {"PREFETCH", metadata_text(metadata)},
      {"USERNAME", login.selected_profile.name},
      {"ACCESS_TOKEN", login.access_token},
      {"PROFILE_UUID", login.selected_profile.id},
      {"MIN_MEMORY", java.min_memory},
      {"MAX_MEMORY", java.max_memory},
      {"MINECRAFT_ARGS", java.additional_args},
      {"JAVAPATH", java.java_path.value_or("java")},
  };
}

// The client's start script, run by the system's command interpreter found on the game's search
// path, which is the inherited one.
std::expected<platform::ScriptCommand, LauncherError> start_script() {
  // When the launcher's own path cannot be found, script_command gets an empty folder.
  auto executable = platform::executable_path();
  const std::filesystem::path launcher_folder = executable ? executable->parent_path() : std::filesystem::path();
  auto command =
      platform::script_command("start", platform::environment_variable("PATH").value_or(""), launcher_folder);
  // Without an interpreter the start ends with a NotFound error before any process is made.
  if (!command.interpreter)
    return std::unexpected(LauncherError::FileErr{
        platform::IoError::custom(platform::IoKind::NotFound, "program not found")});
  // The child changes into the state folder before it starts, so a relative path would miss.
  command.interpreter = std::filesystem::absolute(*command.interpreter);
  return command;
}

}  // namespace

std::expected<void, GameError> start_game(const std::string& auth_server, const std::filesystem::path& state_dir,
                                              const yggdrasil::MetaPayload& metadata, const JavaOptions& java,
                                              const std::optional<std::string>& user,
                                              const std::optional<std::string>& password, bool offline) {
  auto logged_in = login(auth_server, state_dir, user, password, offline);
  if (!logged_in) return std::unexpected(logged_in.error());
  auto script = start_script();
  if (!script) return std::unexpected(script.error());
  const platform::SpawnOptions options{
      .environment = platform::environment_with(game_variables(*logged_in, metadata, java)),
      .working_folder = state_dir};
  // The script's exit code is the game's affair.
  auto ended = platform::run_and_wait(*script->interpreter, script->arguments, options);
  // Only a failure at the Start stage is wrapped as FileErr; a failure of the wait is passed on as
  // the platform error, GameError's second alternative.
  if (!ended && ended.error().stage == platform::RunFailure::Stage::Start)
    return std::unexpected(LauncherError::FileErr{ended.error().error});
  if (!ended) return std::unexpected(ended.error().error);
  return {};
}

}  // namespace virovudized
