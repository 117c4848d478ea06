/*
 * Copies one file's bytes on Windows through a buffer with ReadFile and WriteFile. The source is
 * opened for sequential reading while others may still read, write or delete it. The destination
 * is created or overwritten with no sharing and normal attributes, so the source's attributes are
 * not carried over. Handle owns each handle and closes it on destruction.
 */
#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "content.hpp"

namespace fscopy {
namespace {

namespace fs = std::filesystem;
using platform::IoError;

Error last_io_error() { return Error::from_io(IoError::last_os_error()); }

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { (void)close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Returns true for an already closed handle; the exchange marks it closed first, so the
  // destructor never closes it a second time.
  bool close() { return !valid() || CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

 private:
  HANDLE handle_;
};

std::expected<void, Error> write_whole(HANDLE file, const char* bytes, DWORD size) {
  // WriteFile may write fewer bytes than asked, so the pointer and the remaining count advance
  // until everything is written.
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, size, &written, nullptr)) return std::unexpected(last_io_error());
    bytes += written;
    size -= written;
  }
  return {};
}

}  // namespace

std::expected<void, Error> detail::copy_content(const fs::path& from, const fs::path& to, std::size_t buffer_size) {
  const Handle source(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source.valid()) return std::unexpected(last_io_error());
  Handle destination(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!destination.valid()) return std::unexpected(last_io_error());
  // Clamped to 1 byte through 1 GiB, which keeps the DWORD cast exact. A buffer_size of 0 becomes
  // 1, and 64000 stays as is.
  std::vector<char> buffer(std::clamp<std::size_t>(buffer_size, 1, 1u << 30));
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      return std::unexpected(last_io_error());
    // A synchronous read reporting zero bytes means end of file.
    if (got == 0) break;
    if (auto written = write_whole(destination.get(), buffer.data(), got); !written) return written;
  }
  // The destination is closed explicitly so that a failing CloseHandle is reported rather than
  // lost in the destructor.
  if (!destination.close()) return std::unexpected(last_io_error());
  return {};
}

std::expected<void, Error> detail::remove_file(const fs::path& path) {
  if (!DeleteFileW(path.c_str())) return std::unexpected(last_io_error());
  return {};
}

}  // namespace fscopy
#endif
