/*
 * Turns error conditions into kinds and IoError values into text: kind_of_condition maps a
 * standard error condition to an IoKind, custom builds a program-made error with OS code 0, and
 * message and debug format the stored text, using that zero to tell program-made errors from OS
 * ones. kind_name gives debug each kind's spelling.
 */
#include "platform/io_error.hpp"

#include <fmt/format.h>

#include "os_error_kind.hpp"

namespace platform {

// Several conditions share one kind: operation_not_permitted counts as PermissionDenied beside
// permission_denied, text_file_busy as ResourceBusy, and both unsupported conditions as
// Unsupported. Any condition not listed becomes Uncategorized, never Other, which stays for
// program-made errors.
IoKind kind_of_condition(std::errc condition) {
  switch (condition) {
    case std::errc::no_such_file_or_directory: return IoKind::NotFound;
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted: return IoKind::PermissionDenied;
    case std::errc::file_exists: return IoKind::AlreadyExists;
    case std::errc::interrupted: return IoKind::Interrupted;
    case std::errc::invalid_argument: return IoKind::InvalidInput;
    case std::errc::resource_unavailable_try_again: return IoKind::WouldBlock;
    case std::errc::broken_pipe: return IoKind::BrokenPipe;
    case std::errc::not_a_directory: return IoKind::NotADirectory;
    case std::errc::is_a_directory: return IoKind::IsADirectory;
    case std::errc::directory_not_empty: return IoKind::DirectoryNotEmpty;
    case std::errc::device_or_resource_busy:
    case std::errc::text_file_busy: return IoKind::ResourceBusy;
    case std::errc::no_space_on_device: return IoKind::StorageFull;
    case std::errc::function_not_supported:
    case std::errc::operation_not_supported: return IoKind::Unsupported;
    default: return IoKind::Uncategorized;
  }
}

// The zero OS code is what marks the error as the program's own in message, debug and os_code.
IoError IoError::custom(IoKind kind, std::string text) { return IoError(kind, 0, std::move(text)); }

std::string IoError::message() const {
  // A custom error's text is its whole message; an OS error gets its code appended, so text T with
  // code 13 gives "T (os error 13)".
  if (os_code_ == 0) return text_;
  return fmt::format("{} (os error {})", text_, os_code_);
}

std::string IoError::debug() const {
  // The doubled braces are fmt's escape for literal braces in the output.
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
    case IoKind::ResourceBusy: return "ResourceBusy";
    case IoKind::StorageFull: return "StorageFull";
    case IoKind::Unsupported: return "Unsupported";
    case IoKind::Other: return "Other";
    case IoKind::Uncategorized: return "Uncategorized";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer; each
  // listed kind returns inside the switch.
  return "Uncategorized";
}

}  // namespace platform
