/*
 * Gives the copy facility one error type, a kind plus user-facing text, that system failures are
 * turned into. from_io maps platform I/O errors onto it, and kind_name spells each kind for
 * debug().
 */
#pragma once
// The copy facility's error: a kind and the message the user sees.

#include <string>
#include <string_view>

#include "platform/io_error.hpp"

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

  // Kinds the facility names itself keep the I/O error's text; any other kind gets a fixed text.
  static Error from_io(const platform::IoError& error) {
    switch (error.kind()) {
      case platform::IoKind::NotFound: return {ErrorKind::NotFound, error.message()};
      case platform::IoKind::PermissionDenied: return {ErrorKind::PermissionDenied, error.message()};
      case platform::IoKind::AlreadyExists: return {ErrorKind::AlreadyExists, error.message()};
      case platform::IoKind::Interrupted: return {ErrorKind::Interrupted, error.message()};
      case platform::IoKind::Other: return {ErrorKind::Other, error.message()};
      // Every I/O kind not named above lands here, so the I/O error's own message is dropped in
      // favour of the fixed text.
      default: return {ErrorKind::Io, "Io error. Look inside err_kind for more details."};
    }
  }

  std::string message() const { return text; }
  // Kind NotFound with text x yields Error { kind: NotFound, message: "x" }. The text is inserted
  // as is, so a quote inside it is not escaped.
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
    // Every listed kind returns inside the switch, so this is reached only by a value outside the
    // enumerators, such as one cast from an integer.
    return "Other";
  }
};

}  // namespace fscopy
