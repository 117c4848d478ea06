/*
 * Runs the `update` command. It fetches the metadata from the auth server, resolves the state
 * folder and writes the launcher version line. Unless the run is dry, it then takes the state
 * folder's lock and repairs leftovers, and after that calls the unpack reclaim and the client
 * update. `state_lock` lives in run_update until it returns, so both of those calls run while the
 * lock is held. Each step's failure ends the command with that step's error.
 */
#include "main/update_command.hpp"

#include "build_settings.hpp"
#include "install/record.hpp"
#include "log/log.hpp"
#include "platform/panic.hpp"
#include "state/state_dir.hpp"
#include "state/state_lock.hpp"
#include "update/client_update.hpp"
#include "update/version_check.hpp"
#include "yggdrasil_client/endpoints.hpp"

namespace virovudized::app {
namespace {

// A version that does not parse panics instead of returning an error.
semver::Version own_version() {
  auto parsed = semver::parse(build_settings::version);
  if (!parsed) platform::panic("The launcher's own version does not parse: " + parsed.error());
  return *std::move(parsed);
}

}  // namespace

void announce_launcher_version(const yggdrasil::MetaPayload& metadata) {
  const semver::Version own = own_version();
  // The version is parsed before this check, so a bad build version stops the program even when
  // INFO lines are off. The version check runs only when they are on.
  if (!logging::enabled(logging::Level::Info)) return;
  LOG_INFO("virovudized_cli", "Launcher update: {}",
           format_version_status(check_launcher_version(metadata, own.major, own.minor)));
}

std::expected<platform::FileLock, LauncherError> lock_and_repair(const std::filesystem::path& state_dir) {
  auto state_lock = lock_state_dir(state_dir);
  // Repair runs only once the lock is held, and on success the held lock goes back to the caller.
  if (!state_lock) return state_lock;
  if (auto repaired = repair_client(state_dir); !repaired) return std::unexpected(std::move(repaired.error()));
  return state_lock;
}

CommandResult run_update(DataPath data, const std::string& auth_server, bool dry, runtime::Runtime& workers) {
  auto metadata = yggdrasil_client::fetch_metadata(auth_server);
  if (!metadata) return std::unexpected(std::move(metadata.error()));
  auto state_dir = resolve_state_dir(data);
  if (!state_dir) return std::unexpected(std::move(state_dir.error()));
  announce_launcher_version(*metadata);
  // A dry run changes nothing in or beside the state folder, so it neither waits for nor blocks
  // another run, and repairs nothing.
  platform::FileLock state_lock;
  if (!dry) {
    auto locked = lock_and_repair(*state_dir);
    if (!locked) return std::unexpected(std::move(locked.error()));
    state_lock = std::move(*locked);
  }
  // This runs on dry runs as well, without the lock.
  install::reclaim_unpacked_folders();
  if (auto updated = update_client(*state_dir, *metadata, dry, workers); !updated) return std::unexpected(std::move(updated.error()));
  return {};
}

}  // namespace virovudized::app
