/*
 * Gives File its operations by passing its descriptor to the platform layer. anonymous_file opens
 * a file with no lasting name in the system's temporary folder, drawing names under the shared
 * temporary prefix when the platform needs one; each member forwards to the matching platform call
 * on that descriptor.
 */
#include <utility>

#include "names.hpp"
#include "platform/temporary.hpp"
#include "tempfs/tempfs.hpp"

namespace tempfs {

using platform::IoError;

std::expected<File, IoError> anonymous_file() {
  const std::filesystem::path folder = system_temp_folder();
  // The name maker is handed over as a callable, so the platform layer can call it for each name
  // it needs, and each call draws a new random name.
  auto descriptor = platform::open_anonymous_file(
      folder, [&] { return folder / platform::path_from_utf8(platform::random_name(detail::temp_prefix)); });
  if (!descriptor) return std::unexpected(descriptor.error());
  return File(std::move(*descriptor));
}

std::expected<void, IoError> File::write_all(std::span<const std::byte> bytes) {
  // The bytes are passed on as characters: the same memory, with the same count.
  return platform::write_all(descriptor_.get(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::expected<void, IoError> File::rewind() { return platform::rewind(descriptor_.get()); }

std::expected<std::size_t, IoError> File::read_at(std::uint64_t offset, std::span<std::byte> buffer) const {
  return platform::read_at(descriptor_.get(), offset, buffer);
}

std::expected<std::uint64_t, IoError> File::size() const { return platform::file_size(descriptor_.get()); }

}  // namespace tempfs
