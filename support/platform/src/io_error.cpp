#include "platform/io_error.hpp"

#include <fmt/format.h>

namespace platform {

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
