#include "fscopy/fscopy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "codec/quote.hpp"
#include "codec/utf8.hpp"
#include "platform/descriptor.hpp"

namespace fscopy {
namespace {

namespace fs = std::filesystem;
using platform::IoError;

Error io_error(const std::error_code& code) { return Error::from_io(IoError::from_os(code.value())); }
Error last_io_error() { return Error::from_io(IoError::last_os_error()); }

bool is_text(const fs::path& path) { return codec::is_utf8(path.native()); }

// "Path "{}" <tail>" naming the path, or `without_name` when the path is not valid text.
Error path_error(ErrorKind kind, const fs::path& path, std::string_view tail, std::string without_name) {
  if (!is_text(path)) return {kind, std::move(without_name)};
  return {kind, "Path \"" + path.native() + "\" " + std::string(tail)};
}

// The messages of the two checks on a folder operation's source.
struct SourceMessages {
  std::string_view missing_tail;
  std::string missing_without_name;
  std::string_view not_folder_tail;
  std::string not_folder_without_name;
};

const SourceMessages copy_messages{"does not exist or you don't have access!", "Path does not exist Or you don't have access!",
                                   "is not a directory!", "Path is not a directory!"};
const SourceMessages move_messages{"does not exist", "Path does not exist or you don't have access!",
                                   "is not a directory or you don't have access!",
                                   "Path is not a directory or you don't have access!"};

// The last component, ignoring a trailing separator; empty for a root, "." or "..".
fs::path last_name(const fs::path& path) {
  fs::path name = path.has_filename() ? path.filename() : path.parent_path().filename();
  if (name == "." || name == "..") return {};
  return name;
}

std::expected<fs::path, Error> checked_source_folder_name(const fs::path& from, const SourceMessages& messages) {
  std::error_code code;
  if (!fs::exists(from, code)) return std::unexpected(path_error(ErrorKind::NotFound, from, messages.missing_tail, messages.missing_without_name));
  if (!fs::is_directory(from, code))
    return std::unexpected(path_error(ErrorKind::InvalidFolder, from, messages.not_folder_tail, messages.not_folder_without_name));
  fs::path name = last_name(from);
  if (name.empty()) return std::unexpected(Error{ErrorKind::InvalidFolder, "Invalid folder from"});
  return name;
}

fs::path target_folder(const fs::path& name, const fs::path& to, const CopyOptions& options) {
  if (options.content_only) return to;
  std::error_code code;
  if (options.copy_inside && !fs::exists(to, code)) return to;
  return to / name;
}

std::expected<void, Error> create_missing_folder(const fs::path& folder) {
  std::error_code code;
  fs::create_directory(folder, code);  // an existing folder is not an error
  if (code) return std::unexpected(io_error(code));
  return {};
}

// The real folders the walk is inside, outermost first: a linked folder that leads to one of them
// (or to a folder holding them) would never end.
using FolderChain = std::vector<fs::path>;

bool leads_into_chain(const fs::path& link_target, const FolderChain& chain) {
  for (const auto& folder : chain) {
    auto [target_end, folder_end] = std::mismatch(link_target.begin(), link_target.end(), folder.begin(), folder.end());
    if (target_end == link_target.end()) return true;
  }
  return false;
}

Error loop_error() { return Error{ErrorKind::Other, IoError::from_os(ELOOP).message()}; }

std::expected<void, Error> list_into(const fs::path& root, const fs::path& relative, std::uint64_t levels_left,
                                     FolderContent& content, FolderChain& chain) {
  std::error_code code;
  fs::directory_iterator items(root / relative, code);
  if (code) return std::unexpected(io_error(code));
  std::vector<fs::path> subfolders;
  for (const auto end = fs::directory_iterator(); items != end; items.increment(code)) {
    if (code) return std::unexpected(io_error(code));
    if (!is_text(items->path())) return std::unexpected(Error{ErrorKind::InvalidPath, "Invalid path"});
    fs::path item = relative / items->path().filename();
    if (items->is_directory(code)) {
      subfolders.push_back(item);
      content.folders.push_back(std::move(item));
    } else {
      content.files.push_back(std::move(item));
    }
  }
  if (code) return std::unexpected(io_error(code));
  if (levels_left == 1) return {};
  for (const auto& folder : subfolders) {
    fs::path real = chain.back() / folder.filename();
    if (fs::is_symlink(root / folder, code)) {
      real = fs::canonical(root / folder, code);
      if (code) return std::unexpected(io_error(code));
      if (leads_into_chain(real, chain)) return std::unexpected(loop_error());
    }
    chain.push_back(std::move(real));
    if (auto listed = list_into(root, folder, levels_left == 0 ? 0 : levels_left - 1, content, chain); !listed)
      return listed;
    chain.pop_back();
  }
  return {};
}

// Copies (or moves) the tree of `from` into `target`; the files named in `shared` get a second
// name where the file system allows one.
std::expected<void, Error> transfer_tree(const fs::path& from, const fs::path& target, const CopyOptions& options,
                                         bool move, const std::set<std::string>& shared = {}) {
  auto content = folder_content(from, options.depth);
  if (!content) return std::unexpected(content.error());
  if (auto created = create_missing_folder(target); !created) return created;
  for (const auto& folder : content->folders)
    if (auto created = create_missing_folder(target / folder); !created) return created;
  for (const auto& file : content->files) {
    if (shared.contains(file.generic_string()) && ::link((from / file).c_str(), (target / file).c_str()) == 0) continue;
    if (auto copied = copy_file(from / file, target / file, options); !copied) return copied;
    if (move && ::unlink((from / file).c_str()) != 0) return std::unexpected(last_io_error());
  }
  if (move) {
    std::error_code code;
    fs::remove_all(from, code);
    if (code) return std::unexpected(io_error(code));
  }
  return {};
}

std::expected<void, Error> copy_through_buffer(int source, int destination, std::size_t buffer_size) {
  std::vector<char> buffer(buffer_size > 0 ? buffer_size : 1);
  for (;;) {
    const ssize_t got = ::read(source, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_io_error());
    }
    if (got == 0) return {};
    if (auto written = platform::write_all(destination, {buffer.data(), static_cast<std::size_t>(got)}); !written)
      return std::unexpected(Error::from_io(written.error()));
  }
}

bool kernel_copy_unavailable(int code) {
  return code == EXDEV || code == ENOSYS || code == EINVAL || code == EOPNOTSUPP || code == EBADF;
}

// Copies inside the kernel where the file systems allow it, else through a buffer of `buffer_size`.
std::expected<void, Error> copy_all(int source, int destination, std::size_t buffer_size) {
  for (bool first = true;; first = false) {
    const ssize_t copied = ::copy_file_range(source, nullptr, destination, nullptr, std::size_t{1} << 30, 0);
    if (copied == 0) return {};
    if (copied > 0) continue;
    if (errno == EINTR) continue;
    if (first && kernel_copy_unavailable(errno)) return copy_through_buffer(source, destination, buffer_size);
    return std::unexpected(last_io_error());
  }
}

// Opens the destination for new content. An existing file is never truncated in place: it is
// unlinked and written fresh with its old permissions, so another name of the old content (a
// backup's hard link) keeps it, and no freed data blocks are written over. A linked destination is
// written through, as the link's owner expects.
platform::Descriptor open_destination(const fs::path& to, mode_t new_mode) {
  struct stat old {};
  if (::lstat(to.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::unlink(to.c_str()) != 0) return platform::Descriptor(-1);
    platform::Descriptor fresh(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, old.st_mode & 07777));
    if (fresh.valid() && ::fchmod(fresh.get(), old.st_mode & 07777) != 0) return platform::Descriptor(-1);
    return fresh;
  }
  return platform::Descriptor(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, new_mode));
}

std::expected<void, Error> copy_content(const fs::path& from, const fs::path& to, std::size_t buffer_size) {
  platform::Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!source.valid()) return std::unexpected(last_io_error());
  struct stat info {};
  if (::fstat(source.get(), &info) != 0) return std::unexpected(last_io_error());
  platform::Descriptor destination = open_destination(to, info.st_mode & 0777);
  if (!destination.valid()) return std::unexpected(last_io_error());
  if (auto copied = copy_all(source.get(), destination.get(), buffer_size); !copied) return copied;
  if (auto closed = destination.close(); !closed) return std::unexpected(Error::from_io(closed.error()));
  return {};
}

// Renames `from` to `to`, giving it the permissions of the file it replaces; false when the file
// systems (or a linked destination) call for a copy instead. A replaced file is unlinked first:
// renaming over it would make ext4 write the new file's data out at once, file by file.
bool rename_file(const fs::path& from, mode_t from_mode, const fs::path& to) {
  struct stat old {};
  if (::lstat(to.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) return false;
    const mode_t kept = old.st_mode & 07777;
    if (kept != (from_mode & 07777) && ::chmod(from.c_str(), kept) != 0) return false;
    if (::unlink(to.c_str()) != 0) return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// The checks of a file copy: the source's mode, or none when the file is to be left alone.
std::expected<std::optional<mode_t>, Error> check_file_transfer(const fs::path& from, const fs::path& to,
                                                                const CopyOptions& options) {
  struct stat source {};
  if (::stat(from.c_str(), &source) != 0)
    return std::unexpected(path_error(ErrorKind::NotFound, from, "does not exist or you don't have access!",
                                      "Path does not exist or you don't have access!"));
  if (!S_ISREG(source.st_mode))
    return std::unexpected(path_error(ErrorKind::InvalidFile, from, "is not a file!", "Path is not a file!"));
  std::error_code code;
  if (!options.overwrite && fs::exists(to, code)) {
    if (options.skip_existing) return std::nullopt;
    return std::unexpected(Error{ErrorKind::AlreadyExists, "Path \"" + codec::plain_path(to) + "\" is exist"});
  }
  return source.st_mode;
}

bool lies_in_any(const fs::path& item, const std::set<fs::path>& folders) {
  for (fs::path folder = item.parent_path(); !folder.empty(); folder = folder.parent_path())
    if (folders.contains(folder)) return true;
  return false;
}

bool rename_folder(const fs::path& from, const fs::path& to) {
  std::error_code code;
  if (fs::exists(to, code)) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::expected<FolderContent, Error> folder_content(const fs::path& folder, std::uint64_t depth) {
  if (!is_text(folder)) return std::unexpected(Error{ErrorKind::InvalidPath, "Invalid path"});
  FolderContent content;
  std::error_code code;
  if (fs::exists(folder, code) && !fs::is_directory(folder, code)) return content;
  FolderChain chain{fs::canonical(folder, code)};
  if (code) return std::unexpected(io_error(code));
  if (auto listed = list_into(folder, {}, depth, content, chain); !listed) return std::unexpected(listed.error());
  return content;
}

std::expected<void, Error> copy_folder(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  auto name = checked_source_folder_name(from, copy_messages);
  if (!name) return std::unexpected(name.error());
  return transfer_tree(from, target_folder(*name, to, options), options, false);
}

std::expected<void, Error> copy_folder_sharing(const fs::path& from, const fs::path& to, const CopyOptions& options,
                                               const std::set<std::string>& shared) {
  auto name = checked_source_folder_name(from, copy_messages);
  if (!name) return std::unexpected(name.error());
  return transfer_tree(from, target_folder(*name, to, options), options, false, shared);
}

std::expected<void, Error> move_folder(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  auto name = checked_source_folder_name(from, move_messages);
  if (!name) return std::unexpected(name.error());
  return transfer_tree(from, target_folder(*name, to, options), options, true);
}

std::expected<void, Error> copy_file(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  auto source_mode = check_file_transfer(from, to, options);
  if (!source_mode) return std::unexpected(source_mode.error());
  if (!*source_mode) return {};
  return copy_content(from, to, options.buffer_size);
}

std::expected<void, Error> place_file(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  auto source_mode = check_file_transfer(from, to, options);
  if (!source_mode) return std::unexpected(source_mode.error());
  if (!*source_mode || rename_file(from, **source_mode, to)) return {};
  return copy_content(from, to, options.buffer_size);
}

std::expected<void, Error> place_folder(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  auto name = checked_source_folder_name(from, copy_messages);
  if (!name) return std::unexpected(name.error());
  const fs::path target = target_folder(*name, to, options);
  if (options.depth == 0 && rename_folder(from, target)) return {};
  auto content = folder_content(from, options.depth);
  if (!content) return std::unexpected(content.error());
  if (auto created = create_missing_folder(target); !created) return created;
  std::set<fs::path> moved_whole;
  for (const auto& folder : content->folders) {
    if (lies_in_any(folder, moved_whole)) continue;
    if (options.depth == 0 && rename_folder(from / folder, target / folder)) {
      moved_whole.insert(folder);
      continue;
    }
    if (auto created = create_missing_folder(target / folder); !created) return created;
  }
  for (const auto& file : content->files) {
    if (lies_in_any(file, moved_whole)) continue;
    if (auto placed = place_file(from / file, target / file, options); !placed) return placed;
  }
  return {};
}

std::expected<void, Error> remove_items(std::span<const fs::path> items) {
  for (const auto& item : items) {
    std::error_code code;
    const auto status = fs::symlink_status(item, code);
    if (status.type() == fs::file_type::not_found) continue;  // vanished meanwhile
    if (code) return std::unexpected(io_error(code));
    if (status.type() == fs::file_type::directory) fs::remove_all(item, code);
    else fs::remove(item, code);
    if (code) return std::unexpected(io_error(code));
  }
  return {};
}

std::expected<void, Error> remove_folder(const fs::path& folder) {
  std::error_code code;
  if (!fs::exists(folder, code)) return {};
  fs::remove_all(folder, code);
  if (code) return std::unexpected(io_error(code));
  return {};
}

}  // namespace fscopy
