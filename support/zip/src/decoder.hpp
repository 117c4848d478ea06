#pragma once
// Decompressors of one entry's data, reading the compressed bytes through a small buffer.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "zip/error.hpp"
#include "zip/zip.hpp"

namespace zip {

// The input buffer of a range of `size` bytes: no larger than the range.
std::size_t input_buffer_size(std::uint64_t size);

// A range of the source (an entry's compressed data, the central directory), read in order through a buffer.
class BufferedRange {
 public:
  BufferedRange(Source& source, std::uint64_t offset, std::uint64_t size);
  // The bytes not yet consumed, refilled from the source when none are left; empty at the end.
  std::expected<std::span<const std::byte>, Error> available();
  void consume(std::size_t count) { buffered_ = buffered_.subspan(count); }
  // Reads straight into `out`, bypassing the buffer (stored entries).
  std::expected<std::size_t, Error> read_into(std::span<std::byte> out);

 private:
  std::expected<std::size_t, Error> read_from_source(std::span<std::byte> out);
  Source& source_;
  std::uint64_t offset_;
  std::uint64_t remaining_;
  std::unique_ptr<std::byte[]> buffer_;  // made at the first refill
  std::size_t buffer_size_;
  std::span<const std::byte> buffered_;
};

// Large blocks of decompressor state (bzip2's block arrays), kept for reuse while the archive is
// open: decoders running on many threads would otherwise leave a block behind in each thread's
// heap arena. Safe to use from several threads.
class BlockCache {
 public:
  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache();
  void* allocate(std::size_t size);
  void release(void* block);

 private:
  std::mutex mutex_;
  std::vector<void*> free_;  // large blocks not in use, each behind its size
};

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Fills part of `out` (never empty); 0 at the end of the content.
  virtual std::expected<std::size_t, Error> decode(std::span<std::byte> out) = 0;
};

// `method` is one of stored (0), deflate (8, through ISA-L) and bzip2 (12); `blocks` outlives the decoder.
std::unique_ptr<Decoder> make_decoder(std::uint16_t method, BufferedRange input, BlockCache& blocks);
// Raw deflate through zlib, slower than ISA-L's but stricter about malformed streams.
std::unique_ptr<Decoder> make_zlib_inflater(BufferedRange input);

}  // namespace zip
