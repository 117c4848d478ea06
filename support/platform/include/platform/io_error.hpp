#pragma once
// The operating system's I/O error as a value: an OS error number, or a kind with a text of our own.

#include <string>
#include <string_view>
#include <system_error>

namespace platform {

enum class IoKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  Interrupted,
  UnexpectedEof,
  InvalidInput,
  InvalidData,
  WouldBlock,
  BrokenPipe,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  ResourceBusy,  // held by another process: a busy device, a file another program keeps open or locked
  StorageFull,
  Unsupported,
  Other,          // an error made by the program with its own text
  Uncategorized,  // an OS error of no kind above
};

class IoError {
 public:
  // The error of the OS error number `os_code`: an errno value on POSIX, a system error code
  // (GetLastError) on Windows.
  static IoError from_os(int os_code);
  // The error of the calling thread's last OS error (errno; GetLastError on Windows).
  static IoError last_os_error();
  // The error a standard-library call reported.
  static IoError from_error_code(const std::error_code& code);
  // An error made by the program: `text` is its whole message.
  static IoError custom(IoKind kind, std::string text);

  IoKind kind() const { return kind_; }
  // 0 for an error made by the program.
  int os_code() const { return os_code_; }
  // "No such file or directory (os error 2)", or the custom text.
  std::string message() const;
  // The error's structure, e.g. Os { code: 2, kind: NotFound, message: "No such file or directory" }.
  std::string debug() const;

 private:
  IoError(IoKind kind, int os_code, std::string text)
      : kind_(kind), os_code_(os_code), text_(std::move(text)) {}
  IoKind kind_;
  int os_code_;
  std::string text_;
};

std::string_view kind_name(IoKind kind);

}  // namespace platform
