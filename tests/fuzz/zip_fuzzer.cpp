// Any bytes as an archive: opening it (end records, zip64 records, central directory) and reading
// every entry (local header, stored, deflate and bzip2 data, CRC-32) must end with the data or a
// failure, never crash or hang.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "zip/zip.hpp"

namespace {

class MemorySource : public zip::Source {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::expected<std::size_t, platform::IoError> read_at(std::uint64_t offset, std::span<std::byte> buffer) override {
    if (offset >= bytes_.size()) return 0;
    const std::size_t count = std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset);
    std::memcpy(buffer.data(), bytes_.data() + offset, count);
    return count;
  }
  std::expected<std::uint64_t, platform::IoError> size() override { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
};

// A small input can still declare gigabytes of well-formed data; past this the entry has shown
// what its decoder does.
constexpr std::uint64_t read_limit_per_entry = 4 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MemorySource source({data, size});
  auto archive = zip::Archive::open(source);
  if (!archive) return 0;
  std::array<std::byte, 16384> buffer;
  for (std::size_t index = 0; index < archive->size(); ++index) {
    auto reader = archive->open_entry(index);
    if (!reader) continue;
    for (std::uint64_t total = 0; total < read_limit_per_entry;) {
      auto count = reader->read(buffer);
      if (!count || *count == 0) break;
      total += *count;
    }
  }
  return 0;
}
