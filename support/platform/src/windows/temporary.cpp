/*
 * Windows storage for temporary files: the system's temporary folder, a new folder, and a file
 * that lives only while handles to it are open.
 */
#include "platform/temporary.hpp"

#include <windows.h>

#include "handle.hpp"
#include "platform/system_path.hpp"

namespace platform {

std::filesystem::path system_temp_folder() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  // A length of 0 is a failure and one above the buffer's size is the size needed; either way the
  // current folder stands in.
  if (length == 0 || length > buffer.size()) return std::filesystem::path(L".");
  buffer.resize(length);
  return std::filesystem::path(buffer);
}

std::expected<void, IoError> create_private_folder(const std::filesystem::path& path) {
  // A folder that already exists makes the call fail.
  if (!CreateDirectoryW(extended_length_path(path).c_str(), nullptr)) return std::unexpected(IoError::last_os_error());
  return {};
}

// Created new under a fresh name and deleted by the system when its last handle closes.
std::expected<Descriptor, IoError> open_anonymous_file(const std::filesystem::path&,
                                                       const std::function<std::filesystem::path()>& fresh_path) {
  // The first parameter goes unused; each pass asks fresh_path for a name, CREATE_NEW refuses one
  // already taken and another is tried, and any other failure is returned.
  for (;;) {
    Handle file(CreateFileW(extended_length_path(fresh_path()).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (file.valid()) return descriptor_of(std::move(file));
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return std::unexpected(IoError::from_os(static_cast<int>(error)));
  }
}

}  // namespace platform
