/*
 * Implements the descriptor operations on Windows for C runtime descriptors by working through
 * their underlying system handles. descriptor_of adopts a Handle into a descriptor. Writes and
 * positional reads loop in pieces of at most 2^30 bytes through WriteFile and ReadFile, while
 * rewind and file_size act on the handle's file pointer and size. Failures carry system error
 * codes, except close, which reports the runtime's errno.
 */
#include "platform/descriptor.hpp"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "handle.hpp"

namespace platform {

std::expected<Descriptor, IoError> descriptor_of(Handle handle) {
  // On failure handle_ is left as it is, so the Handle keeps ownership, and the failure is
  // reported as ERROR_TOO_MANY_OPEN_FILES.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_RDWR | _O_BINARY);
  if (fd < 0) return std::unexpected(IoError::from_os(ERROR_TOO_MANY_OPEN_FILES));
  handle.handle_ = nullptr;  // the descriptor closes it now
  return Descriptor(fd);
}

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

std::expected<void, IoError> Descriptor::close() {
  // fd_ becomes -1 before _close runs, even when _close fails, so a second close returns success
  // without closing anything.
  if (fd_ < 0) return {};
  if (::_close(std::exchange(fd_, -1)) != 0)
    return std::unexpected(IoError::from_error_code(std::error_code(errno, std::generic_category())));
  return {};
}

// Through the descriptor's handle, so that a failure carries the system's own error code.
std::expected<void, IoError> write_all(int fd, std::string_view bytes) {
  const HANDLE handle = handle_of(fd);
  // _get_osfhandle returns INVALID_HANDLE_VALUE for a descriptor that has no handle.
  if (handle == INVALID_HANDLE_VALUE) return std::unexpected(IoError::from_os(ERROR_INVALID_HANDLE));
  while (!bytes.empty()) {
    DWORD written = 0;
    // Capping each piece at 2^30 bytes keeps the length within the DWORD that WriteFile takes. A
    // partial write resumes where `written` ends.
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(handle, bytes.data(), piece, &written, nullptr)) return std::unexpected(IoError::last_os_error());
    bytes.remove_prefix(written);
  }
  return {};
}

// Positional reads through OVERLAPPED offsets; on this synchronous handle they move the file
// pointer too, which no reader of the file relies on.
std::expected<std::size_t, IoError> read_at(int fd, std::uint64_t offset, std::span<std::byte> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    OVERLAPPED at{};
    const std::uint64_t position = offset + filled;
    // The 64-bit position is split into two halves: 0x1_0000_0010 gives OffsetHigh 1 and Offset
    // 0x10.
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - filled, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(handle_of(fd), buffer.data() + filled, wanted, &got, &at)) {
      // A read at or past the end fails with ERROR_HANDLE_EOF, and that ends the loop with what
      // was read. A count below buffer.size() therefore means the end of the file.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return std::unexpected(IoError::last_os_error());
    }
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

std::expected<void, IoError> rewind(int fd) {
  // A zero distance from FILE_BEGIN puts the file pointer at offset 0; the new position is not
  // asked for.
  if (!SetFilePointerEx(handle_of(fd), LARGE_INTEGER{}, nullptr, FILE_BEGIN))
    return std::unexpected(IoError::last_os_error());
  return {};
}

std::expected<std::uint64_t, IoError> file_size(int fd) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_of(fd), &size)) return std::unexpected(IoError::last_os_error());
  // A file's size is never negative, so casting the signed QuadPart keeps its value.
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace platform
