#pragma once
// The copy facility's error: a kind and the message the user sees.

#include <string>
#include <string_view>

namespace fscopy {

enum class ErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  Interrupted,
  InvalidFolder,
  InvalidFile,
  InvalidFileName,
  InvalidPath,
  Io,
  Other,
};

struct Error {
  ErrorKind kind;
  std::string text;

  std::string message() const { return text; }
  std::string debug() const { return "Error { kind: " + std::string(kind_name(kind)) + ", message: \"" + text + "\" }"; }

  static std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
      case ErrorKind::NotFound: return "NotFound";
      case ErrorKind::PermissionDenied: return "PermissionDenied";
      case ErrorKind::AlreadyExists: return "AlreadyExists";
      case ErrorKind::Interrupted: return "Interrupted";
      case ErrorKind::InvalidFolder: return "InvalidFolder";
      case ErrorKind::InvalidFile: return "InvalidFile";
      case ErrorKind::InvalidFileName: return "InvalidFileName";
      case ErrorKind::InvalidPath: return "InvalidPath";
      case ErrorKind::Io: return "Io";
      case ErrorKind::Other: return "Other";
    }
    return "Other";
  }
};

}  // namespace fscopy
