#include "platform/file.hpp"

#include <windows.h>

#include <fmt/format.h>
#include <utility>

#include "platform/text.hpp"

namespace platform {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { (void)close(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool close() { return !valid() || CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE handle_;
};

std::expected<void, IoError> write_whole(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(file, bytes.data(), piece, &written, nullptr)) return std::unexpected(IoError::last_os_error());
    bytes.remove_prefix(written);
  }
  return {};
}

// A new, empty file beside `target`, named after it, that no other file has.
std::expected<std::pair<Handle, std::filesystem::path>, IoError> create_temporary_beside(
    const std::filesystem::path& target) {
  const std::filesystem::path folder = target.parent_path();
  for (unsigned attempt = 0;; ++attempt) {
    std::filesystem::path candidate =
        folder / path_from_utf8(fmt::format(".{}.{}.{}.tmp", utf8_of(target.filename()), GetCurrentProcessId(), attempt));
    Handle file(CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) return std::pair{std::move(file), std::move(candidate)};
    const DWORD error = GetLastError();
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100)
      return std::unexpected(IoError::from_os(static_cast<int>(error)));
  }
}

}  // namespace

// The C runtime reports through errno; the system's code is what IoError::last_os_error reads.
std::FILE* open_for_writing(const std::filesystem::path& path) {
  SetLastError(ERROR_SUCCESS);
  std::FILE* file = ::_wfopen(path.c_str(), L"wbN");
  if (!file && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
  return file;
}

std::expected<std::string, IoError> read_whole_file(const std::filesystem::path& path) {
  const Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return std::unexpected(IoError::last_os_error());
  std::string content;
  char buffer[8192];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return std::unexpected(IoError::last_os_error());
    if (got == 0) return content;
    content.append(buffer, got);
  }
}

std::expected<void, IoError> replace_file(const std::filesystem::path& target, std::string_view content) {
  auto temporary = create_temporary_beside(target);
  if (!temporary) return std::unexpected(temporary.error());
  auto& [file, temporary_path] = *temporary;
  auto written = write_whole(file.get(), content);
  if (written && !FlushFileBuffers(file.get())) written = std::unexpected(IoError::last_os_error());
  if (written && !file.close()) written = std::unexpected(IoError::last_os_error());
  if (written && !MoveFileExW(temporary_path.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    written = std::unexpected(IoError::last_os_error());
  if (!written) {
    (void)file.close();
    DeleteFileW(temporary_path.c_str());
  }
  return written;
}

}  // namespace platform
