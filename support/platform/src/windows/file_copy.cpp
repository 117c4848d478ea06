#include "platform/file_copy.hpp"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "handle.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::unexpected<CopyFailure> failed_at(CopyFailure::Side side) {
  return std::unexpected(CopyFailure{side, IoError::last_os_error()});
}

bool write_whole(HANDLE file, const char* bytes, DWORD size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, size, &written, nullptr)) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

// A plain file, not a folder nor a reparse point (a link), stands at `path`.
bool is_plain_file(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// Opens the destination for new content. An existing file is never truncated in place: its name
// is deleted and a fresh file made, so another name of the old content (a backup's hard link)
// keeps it. A linked destination is written through, as the link's owner expects.
Handle open_destination(const fs::path& to) {
  DWORD disposition = CREATE_ALWAYS;
  if (is_plain_file(to)) {
    if (!DeleteFileW(to.c_str())) return Handle();
    disposition = CREATE_NEW;
  }
  return Handle(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

std::expected<void, CopyFailure> copy_file_content(const fs::path& from, const fs::path& to, std::size_t buffer_size) {
  const Handle source(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source.valid()) return failed_at(CopyFailure::Side::Source);
  Handle destination = open_destination(to);
  if (!destination.valid()) return failed_at(CopyFailure::Side::Destination);
  std::vector<char> buffer(std::clamp<std::size_t>(buffer_size, 1, 1u << 30));
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      return failed_at(CopyFailure::Side::Source);
    if (got == 0) break;
    if (!write_whole(destination.get(), buffer.data(), got)) return failed_at(CopyFailure::Side::Destination);
  }
  if (!destination.close()) return failed_at(CopyFailure::Side::Destination);
  return {};
}

bool rename_over(const fs::path& from, const fs::path& to) {
  if (GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES && !is_plain_file(to)) return false;
  // Without MOVEFILE_COPY_ALLOWED: across volumes the caller's own copy is the one wanted.
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

std::expected<void, IoError> remove_file(const fs::path& path) {
  if (!DeleteFileW(path.c_str())) return std::unexpected(IoError::last_os_error());
  return {};
}

}  // namespace platform
