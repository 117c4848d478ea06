#pragma once
// Exclusive advisory locks between processes, on a lock file.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/descriptor.hpp"
#include "platform/io_error.hpp"

namespace platform {

// An exclusive lock held by this process until released or destroyed. The system drops it when
// the process ends, however it ends, so a killed holder never leaves it behind.
class FileLock {
 public:
  FileLock() = default;  // holds nothing
  explicit FileLock(Descriptor locked) : locked_(std::move(locked)) {}

  bool held() const { return locked_.has_value(); }
  void release() { locked_.reset(); }

 private:
  std::optional<Descriptor> locked_;
};

// Opens `path`, creating it (mode 0600; hidden on Windows) when missing, and locks it. When another process holds
// the lock, `on_wait` is called once and the call waits until the lock is free.
std::expected<FileLock, IoError> lock_file(const std::filesystem::path& path, const std::function<void()>& on_wait);

}  // namespace platform
