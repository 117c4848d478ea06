/*
 * Runs the launch command. It gets the metadata (fetched online, or the offline set), resolves the
 * state folder, locks and repairs it, optionally updates the client, then starts the game with the
 * lock. Offline mode skips the fetch, the reclaiming of unpacked folders and the update, while
 * --no-update skips only the update. Each step's error ends the command before any later step
 * runs.
 */
#include "main/launch_command.hpp"

#include <variant>

#include "install/record.hpp"
#include "launch/game.hpp"
#include "log/log.hpp"
#include "main/update_command.hpp"
#include "state/state_dir.hpp"
#include "update/client_update.hpp"
#include "yggdrasil_client/endpoints.hpp"

namespace virovudized::app {
namespace {

constexpr const char* command_target = "virovudized_cli";

std::expected<yggdrasil::MetaPayload, http::Error> launch_metadata(const std::string& auth_server, bool offline) {
  // Online metadata is fetched before the state folder is touched, so a failed request leaves the
  // disk as it was.
  if (!offline) return yggdrasil_client::fetch_metadata(auth_server);
  LOG_INFO(command_target, "Starting in offline mode. You will not able to log to any server.");
  return yggdrasil::offline_metadata();
}

JavaOptions java_options(const LaunchArgs& args) {
  return {args.min_memory, args.max_memory, args.additional_args.value_or(""), args.java_path};
}

}  // namespace

CommandResult run_launch(DataPath data, const std::string& auth_server, const LaunchArgs& args,
                         runtime::Runtime& workers) {
  auto metadata = launch_metadata(auth_server, args.offline);
  if (!metadata) return std::unexpected(std::move(metadata.error()));
  auto state_dir = resolve_state_dir(data);
  if (!state_dir) return std::unexpected(std::move(state_dir.error()));
  // The game writes into the client folder too, offline as well: it must find nothing shared.
  auto state_lock = lock_and_repair(*state_dir);
  if (!state_lock) return std::unexpected(std::move(state_lock.error()));
  if (!args.offline) install::reclaim_unpacked_folders();
  // The update runs only online without --no-update, after the lock is held and the folder
  // repaired.
  if (!args.offline && !args.no_update) {
    announce_launcher_version(*metadata);
    if (auto updated = update_client(*state_dir, *metadata, false, workers); !updated)
      return std::unexpected(std::move(updated.error()));
  }
  // The lock is moved into start_game, so from here on it is no longer held by this function.
  if (auto played = start_game(auth_server, *state_dir, *metadata, java_options(args), args.user, args.password,
                               args.offline, std::move(*state_lock));
      !played)
    return std::unexpected(std::visit([](auto& error) { return CommandError(std::move(error)); }, played.error()));
  return {};
}

}  // namespace virovudized::app
