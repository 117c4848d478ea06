#pragma once
// Temporary files and folders in the system's temporary folder (TMPDIR, else /tmp; GetTempPathW on Windows).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>
#include <utility>

#include "platform/descriptor.hpp"
#include "platform/io_error.hpp"
#include "platform/temporary.hpp"

namespace tempfs {

using platform::system_temp_folder;

// An open read-write file without a name: the system deletes it when it is closed.
class File {
 public:
  std::expected<void, platform::IoError> write_all(std::span<const std::byte> bytes);
  std::expected<void, platform::IoError> rewind();
  // Reads at `offset` without moving the position; fewer bytes only at the end of the file.
  std::expected<std::size_t, platform::IoError> read_at(std::uint64_t offset, std::span<std::byte> buffer) const;
  std::expected<std::uint64_t, platform::IoError> size() const;

 private:
  friend std::expected<File, platform::IoError> anonymous_file();
  explicit File(platform::Descriptor descriptor) : descriptor_(std::move(descriptor)) {}
  platform::Descriptor descriptor_;
};

std::expected<File, platform::IoError> anonymous_file();

// The file that a folder made by `new_folder` holds while it is owned, naming the run that made it,
// so that a later run can remove the folder once that run is gone (killed before it could).
inline constexpr std::string_view run_file_name = ".virovudized-run";

// A new folder ".tmp" + six random letters and digits in the system's temporary folder; removed with its content when released,
// unless detached, and also when an interrupt, terminate or hang-up request ends the program.
class Folder {
 public:
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  const std::filesystem::path& path() const { return path_; }
  // Gives the folder up: it stays on disk after the handle is gone, and no later run takes it for
  // one left behind. When the file naming its run cannot be removed, the folder stays owned.
  std::expected<std::filesystem::path, platform::IoError> detach();

 private:
  friend std::expected<Folder, platform::IoError> new_folder();
  friend std::expected<Folder, platform::IoError> new_folder_in(const std::filesystem::path& parent,
                                                                std::string_view prefix);
  Folder(std::filesystem::path path, int removal_ticket) : path_(std::move(path)), removal_ticket_(removal_ticket) {}
  void remove();
  std::filesystem::path path_;  // empty once detached or moved from
  int removal_ticket_;
  bool marked_ = false;  // holds the file naming this run
};

std::expected<Folder, platform::IoError> new_folder();
// Removes the folders that `new_folder` made in the system's temporary folder for runs of the
// program that have ended without removing them; any other entry, whatever its name, stays.
void remove_abandoned_folders();
// A new folder `prefix` (UTF-8 text) + six random letters and digits inside `parent`, e.g. beside a
// folder that is to be replaced by a rename.
std::expected<Folder, platform::IoError> new_folder_in(const std::filesystem::path& parent, std::string_view prefix);

}  // namespace tempfs
