// Any bytes as an archive: opening it (end records, zip64 records, central directory) and reading
// every entry (local header, stored, deflate and bzip2 data, CRC-32) must end with the data or a
// failure, never crash or hang.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "zip/zip.hpp"

namespace {

// A small input can still declare gigabytes of well-formed data; past this the entry has shown
// what its decoder does.
constexpr std::uint64_t read_limit_per_entry = 4 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zip::MemorySource source(std::as_bytes(std::span(data, size)));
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
