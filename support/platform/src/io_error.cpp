#include "platform/io_error.hpp"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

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

IoError IoError::custom(IoKind kind, std::string text) { return IoError(kind, 0, std::move(text)); }

std::string IoError::message() const {
  if (os_code_ == 0) return text_;
  return fmt::format("{} (os error {})", text_, os_code_);
}

std::string IoError::debug() const {
  if (os_code_ == 0) return fmt::format("Custom {{ kind: {}, error: \"{}\" }}", kind_name(kind_), text_);
  return fmt::format("Os {{ code: {}, kind: {}, message: \"{}\" }}", os_code_, kind_name(kind_), text_);
}

std::string_view kind_name(IoKind kind) {
  switch (kind) {
    case IoKind::NotFound: return "NotFound";
    case IoKind::PermissionDenied: return "PermissionDenied";
    case IoKind::AlreadyExists: return "AlreadyExists";
    case IoKind::Interrupted: return "Interrupted";
    case IoKind::UnexpectedEof: return "UnexpectedEof";
    case IoKind::InvalidInput: return "InvalidInput";
    case IoKind::InvalidData: return "InvalidData";
    case IoKind::WouldBlock: return "WouldBlock";
    case IoKind::BrokenPipe: return "BrokenPipe";
    case IoKind::NotADirectory: return "NotADirectory";
    case IoKind::IsADirectory: return "IsADirectory";
    case IoKind::DirectoryNotEmpty: return "DirectoryNotEmpty";
    case IoKind::StorageFull: return "StorageFull";
    case IoKind::Unsupported: return "Unsupported";
    case IoKind::Other: return "Other";
    case IoKind::Uncategorized: return "Uncategorized";
  }
  return "Uncategorized";
}

}  // namespace platform
