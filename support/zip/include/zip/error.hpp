#pragma once
// The archive reader's error.

#include <string>
#include <utility>

#include "platform/io_error.hpp"

namespace zip {

struct Error {
  enum class Kind { Io, InvalidArchive, UnsupportedArchive };
  Kind kind;
  platform::IoError io = platform::IoError::custom(platform::IoKind::Other, "");  // for Kind::Io
  std::string reason;  // why an archive is invalid or unsupported; shown only in the debug form

  static Error from_io(platform::IoError error) { return {Kind::Io, std::move(error), {}}; }
  static Error invalid(std::string reason) { return {Kind::InvalidArchive, platform::IoError::custom(platform::IoKind::Other, ""), std::move(reason)}; }
  static Error unsupported(std::string reason) { return {Kind::UnsupportedArchive, platform::IoError::custom(platform::IoKind::Other, ""), std::move(reason)}; }
  // Content that cannot be decompressed or fails its checksum: an I/O error with `text`.
  static Error bad_data(std::string text) { return from_io(platform::IoError::custom(platform::IoKind::InvalidData, std::move(text))); }

  std::string message() const {
    switch (kind) {
      case Kind::InvalidArchive: return "invalid Zip archive";
      case Kind::UnsupportedArchive: return "unsupported Zip archive";
      case Kind::Io: break;
    }
    return io.message();
  }
  std::string debug() const {
    switch (kind) {
      case Kind::InvalidArchive: return "InvalidArchive(\"" + reason + "\")";
      case Kind::UnsupportedArchive: return "UnsupportedArchive(\"" + reason + "\")";
      case Kind::Io: break;
    }
    return "Io(" + io.debug() + ")";
  }
};

}  // namespace zip
