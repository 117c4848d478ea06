#pragma once
// Open file descriptors and the writes every caller needs to complete.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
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
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      (void)close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, reporting the failure a delayed write error may cause.
  std::expected<void, IoError> close();

 private:
  int fd_;
};

// Writes all of `bytes`, going on after partial and interrupted writes.
std::expected<void, IoError> write_all(int fd, std::string_view bytes);

// Reads at `offset` without relying on the position; fewer bytes only at the end of the file.
std::expected<std::size_t, IoError> read_at(int fd, std::uint64_t offset, std::span<std::byte> buffer);
// Moves the position back to the start.
std::expected<void, IoError> rewind(int fd);
std::expected<std::uint64_t, IoError> file_size(int fd);

}  // namespace platform
