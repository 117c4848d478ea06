#include <cerrno>
#include <cstring>

#include "os_error_kind.hpp"
#include "platform/io_error.hpp"

namespace platform {
namespace {

std::string os_text(int code) {
  char buffer[256];
  return strerror_r(code, buffer, sizeof buffer);  // GNU form: returns the text
}

}  // namespace

// The standard conditions are the errno values themselves here.
IoError IoError::from_os(int os_code) {
  return IoError(kind_of_condition(static_cast<std::errc>(os_code)), os_code, os_text(os_code));
}

IoError IoError::last_os_error() { return from_os(errno); }

IoError IoError::from_error_code(const std::error_code& code) { return from_os(code.value()); }

}  // namespace platform
