#pragma once
// The three ways of copying a new client into the client folder, spreading their files over the
// runtime's workers they are given; its numbered backup is the install record's (install/record.hpp).
//
// No copy leaves a half-made folder under a name that looks finished: the new client folder of a
// full copy is built in a work folder beside the client folder and renamed into place when complete.

#include <expected>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "errors/errors.hpp"
#include "fscopy/fscopy.hpp"

namespace virovudized {

enum class ClientInstall {
  None,   // the installed version is the server's
  Full,   // nothing installed: the client folder is made anew
  Major,  // a higher server major: the client entries are replaced
  Minor,  // anything else: the client entries are copied over the old ones
};

// The client folder's files (relative paths, UTF-8) that an install of kind `how` from `source`
// takes out of the client folder, by removal or replacement, without writing into them: those the
// backup may share its data with.
std::set<std::string> files_leaving(ClientInstall how, const std::filesystem::path& source,
                                    const std::filesystem::path& client_folder);

// The names that the major and minor copies replace, relative to the client and source folders.
std::vector<std::string> client_entries();

// Brings source/name to destination/name for each name the source holds. The source is the
// unpacked client: what can be renamed into place is moved, so the source loses it.
std::expected<void, fscopy::Error> copy_client_items(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination,
                                                     std::span<const std::string> names,
                                                     const fscopy::CopyOptions& options,
                                                     runtime::Runtime& workers);

// Runs on the new client folder once it is complete, before it takes the client folder's place.
using BeforeCommit = std::function<std::expected<void, LauncherError>(const std::filesystem::path& new_client_folder)>;

// Replaces the client folder by the source folder's content (no client installed yet). The client
// folder stays as it was until the new one, with what `before_commit` added, is complete.
std::expected<void, LauncherError> full_copy(const std::filesystem::path& source, const std::filesystem::path& client_folder,
                                             const BeforeCommit& before_commit, runtime::Runtime& workers);
// Removes the client entries the folder holds, then copies those the source holds.
std::expected<void, LauncherError> major_copy(const std::filesystem::path& source, const std::filesystem::path& client_folder,
                                              runtime::Runtime& workers);
// Copies the client entries the source holds over the folder's, overwriting files.
std::expected<void, LauncherError> minor_copy(const std::filesystem::path& source, const std::filesystem::path& client_folder,
                                              runtime::Runtime& workers);

}  // namespace virovudized
