#pragma once
// Folder and file copy, folder move and removal, with the facility's own messages.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fscopy/error.hpp"

namespace fscopy {

struct CopyOptions {
  bool overwrite = false;      // replace an existing destination file
  bool skip_existing = false;  // leave an existing destination file alone (only when overwrite is off)
  bool copy_inside = false;    // a destination that does not exist yet receives the folder's content
  bool content_only = false;   // copy the folder's content into the destination, not the folder itself
  std::uint64_t depth = 0;     // levels of a folder to copy; 0 is unlimited
  std::size_t buffer_size = 64000;
};

// A folder's tree, paths relative to the folder: sub-folders (each after its parent), then files,
// each group in the order the system lists them.
struct FolderContent {
  std::vector<std::filesystem::path> folders;
  std::vector<std::filesystem::path> files;
};

// `depth` 0 lists the whole tree, 1 only the folder's own items. A file lists nothing. A linked
// folder is listed like any folder; one that leads back to a folder it lies in fails the listing
// with the I/O error of a link loop.
std::expected<FolderContent, Error> folder_content(const std::filesystem::path& folder, std::uint64_t depth);

// Copies `from` with its tree into `to`, as `to`/last name of `from`.
std::expected<void, Error> copy_folder(const std::filesystem::path& from, const std::filesystem::path& to,
                                       const CopyOptions& options);
// Uses the overwrite, skip-existing and buffer-size options. A replaced file is written anew with
// its old permissions, never truncated in place; a linked destination is written through.
std::expected<void, Error> copy_file(const std::filesystem::path& from, const std::filesystem::path& to,
                                     const CopyOptions& options);
// Like copy_folder, but each file named in `shared` (relative to `from`, as UTF-8 text) becomes a hard link to the
// same content where the file system allows it, instead of a copy. Only for files that are about to
// be replaced or removed at `from`: a write into one of them would show through both names.
std::expected<void, Error> copy_folder_sharing(const std::filesystem::path& from, const std::filesystem::path& to,
                                               const CopyOptions& options, const std::set<std::string>& shared);
// Like copy_folder and copy_file, but what can be renamed into place (a file, or a folder the
// destination lacks) is moved there instead of copied: `from` loses it. Across file systems it copies.
std::expected<void, Error> place_folder(const std::filesystem::path& from, const std::filesystem::path& to,
                                        const CopyOptions& options);
std::expected<void, Error> place_file(const std::filesystem::path& from, const std::filesystem::path& to,
                                      const CopyOptions& options);
// Like copy_folder, each file copied and then deleted; the emptied tree of `from` is removed at the end.
std::expected<void, Error> move_folder(const std::filesystem::path& from, const std::filesystem::path& to,
                                       const CopyOptions& options);

// Removes each item that exists: a folder with everything in it, a file by deleting it.
std::expected<void, Error> remove_items(std::span<const std::filesystem::path> items);
std::expected<void, Error> remove_folder(const std::filesystem::path& folder);

}  // namespace fscopy
