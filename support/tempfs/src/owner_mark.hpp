#pragma once
// The file inside a temporary folder that names the run that made it.

#include <expected>
#include <filesystem>

#include "platform/io_error.hpp"

namespace tempfs::detail {

// Writes the file naming this run into `folder`; false when the system cannot name runs, and the
// folder then stays unmarked.
std::expected<bool, platform::IoError> mark_as_this_runs(const std::filesystem::path& folder);

// Removes this run's file from `folder`; a file of that name with other content stays.
std::expected<void, platform::IoError> unmark(const std::filesystem::path& folder);

// Whether `folder` is a folder (no link) whose file names a run that has ended for certain.
bool is_abandoned(const std::filesystem::path& folder);

// Removes the marked `folder` with its content, the file naming its run last, so that a removal
// cut short still leaves a folder known as the launcher's.
void remove_marked(const std::filesystem::path& folder);

}  // namespace tempfs::detail
