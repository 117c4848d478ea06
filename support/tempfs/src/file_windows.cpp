/*
 * On Windows, finds the temporary folder with GetTempPathW, creates folders, and backs File with a
 * C runtime descriptor wrapped around a Win32 handle. anonymous_file creates a new file under a
 * random name with delete-on-close, so the system removes it once its last handle closes. The
 * handle is then turned into a descriptor that File owns and closes with _close. Members reach the
 * handle through handle_of for the Win32 calls that seek, read at an offset and get the size.
 */
#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <utility>

#include "names.hpp"
#include "platform/descriptor.hpp"
#include "tempfs/tempfs.hpp"

namespace tempfs {
namespace {

using platform::IoError;

// The descriptor keeps owning the handle, so the result is only borrowed and is not closed on its
// own.
HANDLE handle_of(int descriptor) { return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)); }

}  // namespace

std::expected<void, IoError> detail::create_new_folder(const std::filesystem::path& path) {
  if (!CreateDirectoryW(path.c_str(), nullptr)) return std::unexpected(IoError::last_os_error());
  return {};
}

std::filesystem::path system_temp_folder() {
  // GetTempPathW gives the length without the terminator on success, or the size it needs when the
  // buffer is too small. A length above the buffer size therefore means the path did not fit, and
  // then, as on failure (0), the current folder "." is used.
  std::wstring buffer(MAX_PATH + 1, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length > buffer.size()) return std::filesystem::path(L".");
  // Drops the unused zeros so that the path ends where GetTempPathW stopped writing.
  buffer.resize(length);
  return std::filesystem::path(buffer);
}

// Created new under a random name and deleted by the system when its last handle closes.
std::expected<File, IoError> anonymous_file() {
  HANDLE handle = INVALID_HANDLE_VALUE;
  auto created = detail::create_with_random_name(
      system_temp_folder(), detail::temp_prefix, [&](const std::filesystem::path& path) -> std::expected<void, IoError> {
        // CREATE_NEW fails on a name already taken, so create_with_random_name can draw another
        // name.
        handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return std::unexpected(IoError::last_os_error());
        return {};
      });
  if (!created) return std::unexpected(created.error());
  // On success the descriptor takes over the handle, and closing the descriptor closes the handle
  // too.
  const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
  if (descriptor < 0) {
    // The error is formed before CloseHandle, and the handle is closed here because no descriptor
    // took it over.
    const auto error = IoError::from_os(ERROR_TOO_MANY_OPEN_FILES);
    CloseHandle(handle);
    return std::unexpected(error);
  }
  return File(descriptor);
}

File::File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::_close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

File::~File() {
  if (descriptor_ >= 0) ::_close(descriptor_);
}

std::expected<void, IoError> File::write_all(std::span<const std::byte> bytes) {
  return platform::write_all(descriptor_, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::expected<void, IoError> File::rewind() {
  // A zero LARGE_INTEGER moves to the start; the null pointer means the new position is not wanted
  // back.
  if (!SetFilePointerEx(handle_of(descriptor_), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
    return std::unexpected(IoError::last_os_error());
  return {};
}

// Positional reads through OVERLAPPED offsets; on this synchronous handle they move the file
// pointer too, which no reader of the file relies on.
std::expected<std::size_t, IoError> File::read_at(std::uint64_t offset, std::span<std::byte> buffer) const {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    OVERLAPPED at{};
    const std::uint64_t position = offset + filled;
    // The 64-bit position is split into the two 32-bit halves that OVERLAPPED carries; e.g. 2^32 +
    // 5 gives Offset 5 and OffsetHigh 1.
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    // Each ReadFile asks for at most 1 GiB (1u << 30), so the count fits a DWORD; e.g. 3 GiB left
    // is read in three rounds.
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - filled, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle_of(descriptor_), buffer.data() + filled, wanted, &got, &at)) {
      // A read at or past the end fails with ERROR_HANDLE_EOF instead of giving zero bytes, so it
      // ends the loop just as a zero count does.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return std::unexpected(IoError::last_os_error());
    }
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

std::expected<std::uint64_t, IoError> File::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(descriptor_), &size)) return std::unexpected(IoError::last_os_error());
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace tempfs
#endif
