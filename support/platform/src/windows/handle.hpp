#pragma once
// The one owner of a Windows handle in this layer.

#include <windows.h>

#include <expected>
#include <utility>

#include "platform/descriptor.hpp"
#include "platform/io_error.hpp"

namespace platform {

// An open handle, closed when it goes out of scope. Both null and INVALID_HANDLE_VALUE mean none:
// CreateFileW fails with the one, most other calls that give a handle with the other.
class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() { (void)close(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      (void)close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }

  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // False when the system reports a failure (a delayed write error), left for GetLastError.
  bool close() { return !valid() || CloseHandle(std::exchange(handle_, nullptr)) != 0; }

 private:
  friend std::expected<Descriptor, IoError> descriptor_of(Handle handle);
  HANDLE handle_;
};

// The C runtime's descriptor that owns the handle from now on.
std::expected<Descriptor, IoError> descriptor_of(Handle handle);

// The handle under a C runtime's descriptor, still owned by the descriptor.
HANDLE handle_of(int fd);

}  // namespace platform
