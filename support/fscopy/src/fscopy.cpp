#include "fscopy/fscopy.hpp"

#include <string>
#include <utility>

#include "codec/quote.hpp"
#include "codec/utf8.hpp"
#include "content.hpp"
#include "platform/text.hpp"

namespace fscopy {
namespace {

namespace fs = std::filesystem;
using platform::IoError;

Error io_error(const std::error_code& code) { return Error::from_io(IoError::from_error_code(code)); }

bool is_text(const fs::path& path) { return codec::is_utf8(platform::utf8_of(path)); }

// "Path "{}" <tail>" naming the path, or `without_name` when the path is not valid text.
Error path_error(ErrorKind kind, const fs::path& path, std::string_view tail, std::string without_name) {
  if (!is_text(path)) return {kind, std::move(without_name)};
  return {kind, "Path \"" + platform::utf8_of(path) + "\" " + std::string(tail)};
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

std::expected<void, Error> list_into(const fs::path& root, const fs::path& relative, std::uint64_t levels_left,
                                     FolderContent& content) {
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
    // A linked folder is copied as a folder but not entered, so a link cycle cannot trap the walk.
    if (fs::is_symlink(root / folder, code)) continue;
    if (auto listed = list_into(root, folder, levels_left == 0 ? 0 : levels_left - 1, content); !listed) return listed;
  }
  return {};
}

// Copies (or moves) the tree of `from` into `target`.
std::expected<void, Error> transfer_tree(const fs::path& from, const fs::path& target, const CopyOptions& options,
                                         bool move) {
  auto content = folder_content(from, options.depth);
  if (!content) return std::unexpected(content.error());
  if (auto created = create_missing_folder(target); !created) return created;
  for (const auto& folder : content->folders)
    if (auto created = create_missing_folder(target / folder); !created) return created;
  for (const auto& file : content->files) {
    if (auto copied = copy_file(from / file, target / file, options); !copied) return copied;
    if (move) {
      if (auto removed = detail::remove_file(from / file); !removed) return removed;
    }
  }
  if (move) {
    std::error_code code;
    fs::remove_all(from, code);
    if (code) return std::unexpected(io_error(code));
  }
  return {};
}

}  // namespace

std::expected<FolderContent, Error> folder_content(const fs::path& folder, std::uint64_t depth) {
  if (!is_text(folder)) return std::unexpected(Error{ErrorKind::InvalidPath, "Invalid path"});
  FolderContent content;
  std::error_code code;
  if (fs::exists(folder, code) && !fs::is_directory(folder, code)) return content;
  if (auto listed = list_into(folder, {}, depth, content); !listed) return std::unexpected(listed.error());
  return content;
}

std::expected<void, Error> copy_folder(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  auto name = checked_source_folder_name(from, copy_messages);
  if (!name) return std::unexpected(name.error());
  return transfer_tree(from, target_folder(*name, to, options), options, false);
}

std::expected<void, Error> move_folder(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  auto name = checked_source_folder_name(from, move_messages);
  if (!name) return std::unexpected(name.error());
  return transfer_tree(from, target_folder(*name, to, options), options, true);
}

std::expected<void, Error> copy_file(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  std::error_code code;
  if (!fs::exists(from, code))
    return std::unexpected(path_error(ErrorKind::NotFound, from, "does not exist or you don't have access!",
                                      "Path does not exist or you don't have access!"));
  if (!fs::is_regular_file(from, code))
    return std::unexpected(path_error(ErrorKind::InvalidFile, from, "is not a file!", "Path is not a file!"));
  if (!options.overwrite && fs::exists(to, code)) {
    if (options.skip_existing) return {};
    return std::unexpected(Error{ErrorKind::AlreadyExists, "Path \"" + codec::plain_path(to) + "\" is exist"});
  }
  return detail::copy_content(from, to, options.buffer_size);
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
