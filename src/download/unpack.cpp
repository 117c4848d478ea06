#include "download/unpack.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "log/log.hpp"
#include "platform/file.hpp"
#include "platform/text.hpp"
#include "zip/zip.hpp"

namespace virovudized {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t copy_buffer_size = 256 * 1024;

class DownloadSource final : public zip::Source {
 public:
  explicit DownloadSource(tempfs::File& file) : file_(file) {}
  std::expected<std::size_t, platform::IoError> read_at(std::uint64_t offset, std::span<std::byte> buffer) override {
    return file_.read_at(offset, buffer);
  }
  std::expected<std::uint64_t, platform::IoError> size() override { return file_.size(); }

 private:
  tempfs::File& file_;
};

bool starts_with_drive(std::string_view name) {
  const auto letter = static_cast<unsigned char>(name.empty() ? 0 : name[0]);
  return name.size() >= 2 && ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z') && name[1] == ':';
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The entry name as a path inside the unpacked folder; none when it could lead out of it
// (a NUL, a drive, a share or a root, or ".." above the start).
std::optional<fs::path> enclosed_path(std::string_view name) {
  if (name.find('\0') != std::string_view::npos || starts_with_drive(name)) return std::nullopt;
  if (!name.empty() && is_separator(name[0])) return std::nullopt;
  std::vector<std::string_view> components;
  while (!name.empty()) {
    std::size_t end = 0;
    while (end < name.size() && !is_separator(name[end])) ++end;
    const std::string_view component = name.substr(0, end);
    name.remove_prefix(end < name.size() ? end + 1 : end);
    if (component.empty() || component == ".") continue;
    if (component != "..") {
      components.push_back(component);
    } else if (components.empty()) {
      return std::nullopt;
    } else {
      components.pop_back();
    }
  }
  fs::path path;
  for (auto component : components) path /= platform::path_from_utf8(component);
  return path;
}

LauncherError zip_io_error(const std::error_code& code) {
  return LauncherError::ZipErr{zip::Error::from_io(platform::IoError::from_error_code(code))};
}
LauncherError zip_last_io_error() { return LauncherError::ZipErr{zip::Error::from_io(platform::IoError::last_os_error())}; }

std::expected<void, LauncherError> create_folders(const fs::path& folder) {
  std::error_code code;
  fs::create_directories(folder, code);
  if (code) return std::unexpected(zip_io_error(code));
  return {};
}

std::expected<void, LauncherError> write_file(zip::EntryReader& content, const fs::path& destination,
                                              std::vector<std::byte>& buffer) {
  if (auto parent = create_folders(destination.parent_path()); !parent) return parent;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::open_for_writing(destination), &std::fclose);
  if (!file) return std::unexpected(zip_last_io_error());
  std::setvbuf(file.get(), nullptr, _IONBF, 0);  // writes are already in large blocks
  for (;;) {
    auto got = content.read(buffer);
    if (!got) return std::unexpected(LauncherError::ZipErr{got.error()});
    if (*got == 0) break;
    if (std::fwrite(buffer.data(), 1, *got, file.get()) != *got) return std::unexpected(zip_last_io_error());
  }
  if (std::fclose(file.release()) != 0) return std::unexpected(zip_last_io_error());
  return {};
}

std::expected<void, LauncherError> unpack_entry(zip::Archive& archive, std::size_t index, const fs::path& folder,
                                                std::vector<std::byte>& buffer) {
  auto content = archive.open_entry(index);
  if (!content) return std::unexpected(LauncherError::ZipErr{content.error()});
  const zip::Entry& entry = archive.entry(index);
  const auto inside = enclosed_path(entry.name);
  if (!inside) return std::unexpected(LauncherError::ZipErr{zip::Error::invalid("entry name leaves the folder")});
  const fs::path destination = folder / *inside;
  if (entry.is_folder()) return create_folders(destination);
  return write_file(*content, destination, buffer);
}

}  // namespace

std::expected<tempfs::Folder, LauncherError> unpack_client(tempfs::File& download) {
  if (auto rewound = download.rewind(); !rewound) return std::unexpected(LauncherError::FileErr{rewound.error()});
  LOG_INFO("virovudized::download", "Unpacking client");
  DownloadSource source(download);
  auto archive = zip::Archive::open(source);
  if (!archive) return std::unexpected(LauncherError::ZipErr{archive.error()});
  auto folder = tempfs::new_folder();
  if (!folder) return std::unexpected(LauncherError::FileErr{folder.error()});
  std::vector<std::byte> buffer(copy_buffer_size);
  for (std::size_t index = 0; index < archive->size(); ++index)
    if (auto unpacked = unpack_entry(*archive, index, folder->path(), buffer); !unpacked)
      return std::unexpected(unpacked.error());  // releasing the folder removes what was written
  return std::move(*folder);
}

}  // namespace virovudized
