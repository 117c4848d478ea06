#include "update/client_update.hpp"

#include "backup/backup.hpp"
#include "codec/quote.hpp"
#include "download/unpack.hpp"
#include "http/client.hpp"
#include "log/log.hpp"
#include "platform/file_system.hpp"
#include "state/launcher_info.hpp"
#include "update/download.hpp"
#include "workdir/workdir.hpp"

namespace virovudized {
namespace {

constexpr const char* kTarget = "virovudized::update";
constexpr const char* kClientFolderName = "zozevozezad-client";

// The client version the state file records; none without a state file. The saved login is dropped.
std::expected<std::optional<semver::Version>, LauncherError> installed_version(const std::filesystem::path& state_dir) {
  auto info = load_launcher_info(state_dir);
  if (!info) return std::unexpected(LauncherError(std::move(info.error())));
  if (!*info) return std::nullopt;
  return std::move((*info)->client);
}

std::expected<std::string_view, LauncherError> client_download_link(const yggdrasil::MetaPayload& metadata) {
  const auto link = yggdrasil::client_link(metadata.meta);
  if (!link) return std::unexpected(LauncherError::NoClientLink{});
  // The pack's start script runs: code that came in clear could be anyone's.
  if (auto kept = http::check_link_keeps_tls(metadata.came_over_tls, *link); !kept)
    return std::unexpected(LauncherError::RequestErr{kept.error()});
  return *link;
}

// Keeps the unpacked folder for the user to look at, but only when the line naming it can be written.
std::expected<void, LauncherError> finish_dry_run(tempfs::Folder& unpacked) {
  if (!logging::enabled(logging::Level::Info)) return {};
  const auto kept = unpacked.detach();
  if (!kept) return std::unexpected(LauncherError::FileErr{kept.error()});
  LOG_INFO(kTarget, "Dry run, unpacked client is located at {}", codec::quoted_path(*kept));
  return {};
}

std::expected<void, LauncherError> record_version(const std::filesystem::path& client_folder,
                                                  const semver::Version& version) {
  if (auto saved = save_launcher_info(client_folder, LauncherInfo{version, std::nullopt}); !saved)
    return std::unexpected(LauncherError(std::move(saved.error())));
  return {};
}

// Copies the new client in and records `version`. The state file is replaced by a rename (a full
// copy writes it into the new client folder before that takes its place), so no interruption
// leaves the folder without one or with a half-written one.
std::expected<void, LauncherError> copy_and_record(ClientInstall how, const std::filesystem::path& source,
                                                   const std::filesystem::path& state_dir, const semver::Version& version,
                                                   runtime::Runtime& workers) {
  if (how == ClientInstall::Full)
    return full_copy(
        source, state_dir, [&](const std::filesystem::path& fresh) { return record_version(fresh, version); }, workers);
  auto copied = how == ClientInstall::Major ? major_copy(source, state_dir, workers) : minor_copy(source, state_dir, workers);
  if (!copied) return copied;
  return record_version(state_dir, version);
}

// Backs up an existing client folder, then copies and records. The files the copy replaces share
// their data with the backup until then; when the copy fails they get copies of their own, and the
// mark beside the client folder tells a later run to do so after a kill.
std::expected<void, LauncherError> install(ClientInstall how, const std::filesystem::path& source,
                                           const std::filesystem::path& state_dir, const semver::Version& version,
                                           runtime::Runtime& workers) {
  if (platform::file_type(state_dir).value_or(std::filesystem::file_type::not_found) == std::filesystem::file_type::not_found)
    return copy_and_record(how, source, state_dir, version, workers);
  auto place = workdir::place_of(state_dir);
  if (!place) return std::unexpected(place.error());
  auto sharing = workdir::make(*place, workdir::Work::Shared);
  if (!sharing) return std::unexpected(sharing.error());
  auto backup = make_backup(state_dir, files_leaving(how, source, state_dir), workers);
  if (!backup) return std::unexpected(backup.error());
  auto installed = copy_and_record(how, source, state_dir, version, workers);
  if (!installed && !stop_sharing(state_dir, *backup)) (void)sharing->detach();  // the next run tries again
  return installed;
}

// Whether a run was killed while installing into the client folder: the mark of its sharing stands.
bool install_was_interrupted(const std::filesystem::path& state_dir) {
  auto place = workdir::place_of(state_dir);
  return place && workdir::left_behind(*place, workdir::Work::Shared);
}

// What earlier runs left: after a killed install, the files still sharing their data with a backup
// get copies of their own first. The temporary files of replacements lie anywhere in the client
// entries only after a killed install (it replaces files there under the mark); any other run
// leaves them beside the state file alone.
std::expected<void, LauncherError> clean_up_after_earlier_runs(const std::filesystem::path& state_dir) {
  const bool interrupted = install_was_interrupted(state_dir);
  if (interrupted)
    if (auto unshared = stop_sharing_with_backups(state_dir); !unshared) return unshared;
  workdir::remove_leftovers(state_dir, interrupted ? client_entries() : std::vector<std::string>{});
  return {};
}

}  // namespace

ClientInstall install_decision(const std::optional<semver::Version>& installed, const semver::Version& server) {
  if (!installed) return ClientInstall::Full;
  if (*installed == server) return ClientInstall::None;
  return server.major > installed->major ? ClientInstall::Major : ClientInstall::Minor;
}

std::expected<void, LauncherError> update_client(const std::filesystem::path& state_dir,
                                                 const yggdrasil::MetaPayload& metadata, bool dry,
                                                 runtime::Runtime& workers) {
  const auto& server = metadata.meta.client_version;
  if (!server) return std::unexpected(LauncherError::NoClientVersion{});
  if (auto cleaned = clean_up_after_earlier_runs(state_dir); !cleaned) return cleaned;
  auto installed = installed_version(state_dir);
  if (!installed) return std::unexpected(std::move(installed.error()));
  const ClientInstall how = install_decision(*installed, *server);
  if (how == ClientInstall::None) {
    LOG_INFO(kTarget, "Client is up to date with version {}", server->to_string());
    return {};
  }
  LOG_INFO(kTarget, "Updating to version {}", server->to_string());

  auto link = client_download_link(metadata);
  if (!link) return std::unexpected(std::move(link.error()));
  auto download = download_client(*link);
  if (!download) return std::unexpected(std::move(download.error()));
  auto unpacked = unpack_client(*download, workers);
  if (!unpacked) return std::unexpected(std::move(unpacked.error()));
  if (dry) return finish_dry_run(*unpacked);

  return install(how, unpacked->path() / kClientFolderName, state_dir, *server, workers);
}

}  // namespace virovudized
