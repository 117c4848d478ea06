#include "platform/file_lock.hpp"

#include <windows.h>

#include "handle.hpp"
#include "platform/system_path.hpp"

namespace platform {
namespace {

bool lock(HANDLE file, DWORD flags) {
  OVERLAPPED whole{};
  return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | flags, 0, MAXDWORD, MAXDWORD, &whole) != 0;
}

// A lock file an earlier version left visible is hidden too; one that cannot be still locks.
void hide(HANDLE file) {
  FILE_BASIC_INFO basic{};  // times of 0 are left as they are
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return;
  if (basic.FileAttributes & FILE_ATTRIBUTE_HIDDEN) return;
  basic.FileAttributes |= FILE_ATTRIBUTE_HIDDEN;
  (void)SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

}  // namespace

// Readable by its owner through the ACL inherited from the folder it is created in. Hidden, as
// Windows does not hide a name for its leading dot.
std::expected<FileLock, IoError> lock_file(const std::filesystem::path& path, const std::function<void()>& on_wait) {
  Handle opened(CreateFileW(extended_length_path(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN, nullptr));
  if (!opened.valid()) return std::unexpected(IoError::last_os_error());
  if (GetLastError() == ERROR_ALREADY_EXISTS) hide(opened.get());
  const HANDLE file = opened.get();
  auto locked = descriptor_of(std::move(opened));
  if (!locked) return std::unexpected(locked.error());
  if (lock(file, LOCKFILE_FAIL_IMMEDIATELY)) return FileLock(std::move(*locked));
  if (GetLastError() != ERROR_LOCK_VIOLATION) return std::unexpected(IoError::last_os_error());
  on_wait();
  if (!lock(file, 0)) return std::unexpected(IoError::last_os_error());
  return FileLock(std::move(*locked));
}

}  // namespace platform
