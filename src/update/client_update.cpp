#include "update/client_update.hpp"

#include "backup/backup.hpp"
#include "codec/quote.hpp"
#include "download/unpack.hpp"
#include "http/client.hpp"
#include "install/record.hpp"
#include "log/log.hpp"
#include "platform/file_system.hpp"
#include "platform/signals.hpp"
#include "state/launcher_info.hpp"
#include "update/download.hpp"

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

// Backs up an existing client folder, then copies and records. A request to end the program
// meanwhile ends the install as a failure does (the placing stops, the record gives shared files
// copies of their own), and the program only then.
std::expected<void, LauncherError> install_client(ClientInstall how, const std::filesystem::path& source,
                                                  const std::filesystem::path& state_dir, const semver::Version& version,
                                                  runtime::Runtime& workers) {
  const platform::EndRequestsDeferred end_after_clean_up;
  if (platform::file_type(state_dir).value_or(std::filesystem::file_type::not_found) == std::filesystem::file_type::not_found)
    return copy_and_record(how, source, state_dir, version, workers);
  auto record = install::Record::begin(state_dir, client_entries());
  if (!record) return std::unexpected(record.error());
  if (auto backup = record->make_backup(files_leaving(how, source, state_dir), workers); !backup)
    return std::unexpected(backup.error());
  auto installed = copy_and_record(how, source, state_dir, version, workers);
  if (installed) record->finish();
  return installed;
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

  return install_client(how, unpacked->path() / kClientFolderName, state_dir, *server, workers);
}

std::expected<void, LauncherError> repair_client(const std::filesystem::path& state_dir) {
  return install::repair(state_dir, client_entries());
}

}  // namespace virovudized
