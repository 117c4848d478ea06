#include <cerrno>
#include <cstring>

#include "platform/io_error.hpp"

namespace platform {
namespace {

IoKind kind_of_errno(int code) {
  switch (code) {
    case ENOENT: return IoKind::NotFound;
    case EACCES:
    case EPERM: return IoKind::PermissionDenied;
    case EEXIST: return IoKind::AlreadyExists;
    case EINTR: return IoKind::Interrupted;
    case EINVAL: return IoKind::InvalidInput;
    case EAGAIN: return IoKind::WouldBlock;
    case EPIPE: return IoKind::BrokenPipe;
    case ENOTDIR: return IoKind::NotADirectory;
    case EISDIR: return IoKind::IsADirectory;
    case ENOTEMPTY: return IoKind::DirectoryNotEmpty;
    case ENOSPC: return IoKind::StorageFull;
    case ENOSYS:
    case EOPNOTSUPP: return IoKind::Unsupported;
    default: return IoKind::Uncategorized;
  }
}

std::string os_text(int code) {
  char buffer[256];
  return strerror_r(code, buffer, sizeof buffer);  // GNU form: returns the text
}

}  // namespace

IoError IoError::from_os(int os_code) { return IoError(kind_of_errno(os_code), os_code, os_text(os_code)); }

IoError IoError::last_os_error() { return from_os(errno); }

IoError IoError::from_error_code(const std::error_code& code) { return from_os(code.value()); }

}  // namespace platform
