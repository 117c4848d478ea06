#pragma once
// Open file descriptors and the writes every caller needs to complete.

#include <expected>
#include <string_view>
#include <utility>

#include "platform/io_error.hpp"

namespace platform {

// An open file descriptor (or -1), closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { (void)close(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, reporting the failure a delayed write error may cause.
  std::expected<void, IoError> close();

 private:
  int fd_;
};

// Writes all of `bytes`, going on after partial and interrupted writes.
std::expected<void, IoError> write_all(int fd, std::string_view bytes);

}  // namespace platform
