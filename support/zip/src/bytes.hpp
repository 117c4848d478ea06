/*
 * Reads unsigned little-endian integers of two, four or eight bytes at an offset in a byte span;
 * the caller must make sure the span holds `at + width` bytes, as nothing here checks.
 */
#pragma once
// Little-endian fields of the archive's records.

#include <cstddef>
#include <cstdint>
#include <span>

namespace zip::detail {

inline std::uint64_t little_endian(std::span<const std::byte> bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  // Walks from the highest byte down, shifting each in below the last, so bytes {0x34, 0x12} at
  // width 2 give 0x1234.
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | std::to_integer<std::uint64_t>(bytes[at + i]);
  return value;
}
inline std::uint16_t u16(std::span<const std::byte> bytes, std::size_t at) { return static_cast<std::uint16_t>(little_endian(bytes, at, 2)); }
inline std::uint32_t u32(std::span<const std::byte> bytes, std::size_t at) { return static_cast<std::uint32_t>(little_endian(bytes, at, 4)); }
inline std::uint64_t u64(std::span<const std::byte> bytes, std::size_t at) { return little_endian(bytes, at, 8); }

}  // namespace zip::detail
