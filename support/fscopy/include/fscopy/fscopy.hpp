#pragma once
// Folder and file copy and placing, and removal, with the facility's own messages.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fscopy/error.hpp"

namespace runtime {
class Runtime;
}

namespace fscopy {

struct CopyOptions {
  bool overwrite = false;  // replace an existing destination file
  // A linked folder is copied as a folder holding what the link leads to; otherwise the link is
  // taken as an item of its own, never entered.
  bool enter_linked_folders = false;
  std::size_t buffer_size = 64000;
};

struct ListedFile {
  std::filesystem::path path;
  std::filesystem::file_type type;  // the item's own, as listed: a link is file_type::symlink
  bool behind_linked_folder = false;  // reached by entering a linked folder

  bool operator==(const ListedFile&) const = default;
};

// A folder's tree, paths relative to the folder: sub-folders (each after its parent), then files,
// each group in the order the system lists them.
struct FolderContent {
  std::vector<std::filesystem::path> folders;
  std::vector<ListedFile> files;
};

// `depth` 0 lists the whole tree, 1 only the folder's own items. A file lists nothing. A linked
// folder is listed as a folder and entered only with `enter_linked_folders` (otherwise it is
// listed among the files); one that leads back to a folder it lies in fails the listing with the
// I/O error of a link loop.
std::expected<FolderContent, Error> folder_content(const std::filesystem::path& folder, std::uint64_t depth,
                                                   bool enter_linked_folders);

// The regular files (links left out) at or below `item`, as paths relative to `root` in UTF-8 text:
// `item` itself when it is one, else the files of its tree; none where nothing can be listed.
std::vector<std::string> regular_files(const std::filesystem::path& root, const std::filesystem::path& item);

// The folder copy and the folder placing spread their files over `workers` and the calling thread.
// Each worker counts as writing into removable folders (platform/signals.hpp) while it works, and
// once the program is asked to end no further file is started: the operation fails.

// Copies `from` with its tree into `to`, as `to`/last name of `from`. Each file named in `shared`
// (relative to `from`, UTF-8) gets a further name (a hard link) instead of a copy where the file
// system allows: only for files about to be replaced or removed at `from`, since a write into one
// shows through both names. So that no name outside `from` shares data with `to`, a file is only
// linked when it has no other name and is reached without following a link; any other is copied.
std::expected<void, Error> copy_folder(const std::filesystem::path& from, const std::filesystem::path& to,
                                       const CopyOptions& options, runtime::Runtime& workers,
                                       const std::set<std::string>& shared = {});
// Uses the overwrite and buffer-size options. A replaced regular file holds its old or its new
// content in full at every moment (the copy is made beside it and renamed over it) and keeps its
// permissions; a linked destination is replaced at the link's target, and one that is no
// regular file (a device) is written through.
std::expected<void, Error> copy_file(const std::filesystem::path& from, const std::filesystem::path& to,
                                     const CopyOptions& options);
// Like copy_folder and copy_file, but what can be renamed into place (a file, or a folder the
// destination lacks) is moved there instead of copied: `from` loses it. A destination file holds
// its old or its new content in full at every moment: what cannot be renamed in (another file
// system) is copied to a temporary name beside it (platform::temporary_sibling) and renamed over
// it. A replaced file keeps its permissions; a linked destination is replaced at the link's target.
std::expected<void, Error> place_folder(const std::filesystem::path& from, const std::filesystem::path& to,
                                        const CopyOptions& options, runtime::Runtime& workers);
std::expected<void, Error> place_file(const std::filesystem::path& from, const std::filesystem::path& to,
                                      const CopyOptions& options);

// Removes each item that exists: a folder with everything in it, a file by deleting it.
std::expected<void, Error> remove_items(std::span<const std::filesystem::path> items);

}  // namespace fscopy
