/*
 * Turns an entry's compressed bytes back into content: make_decoder picks a decoder by method
 * number, and each decoder reads a BufferedRange of the source. The stored decoder copies straight
 * from the source into the caller's span, while the streaming decoders share StreamDecoder's loop,
 * which takes buffered bytes from the range, passes them to a library through run and consumes
 * what the library took. The bzip2 decoder sends its library's allocations through a BlockCache
 * shared between decoders, which keeps blocks of a megabyte or more on a locked free list instead
 * of freeing them. BufferedRange reads the source lazily and makes its buffer only at the first
 * refill.
 */
#include "decoder.hpp"

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <optional>

#include "platform/panic.hpp"

namespace zip {
namespace {

// Caps a range's buffer at 128 KiB; input_buffer_size gives a smaller range a buffer of exactly
// its own size.
constexpr std::size_t largest_input_buffer = 128 * 1024;

Error broken_deflate_stream() { return Error::bad_data("corrupt deflate stream"); }

// The libraries count bytes in unsigned ints, so a larger span is cut to UINT_MAX; the call then
// sees only part of it, and the decode loop or the caller's next call takes the rest.
unsigned clamp_to_uint(std::size_t size) { return static_cast<unsigned>(std::min<std::size_t>(size, UINT_MAX)); }

class StoredDecoder final : public Decoder {
 public:
  explicit StoredDecoder(BufferedRange input) : input_(std::move(input)) {}
  // Bypasses the buffer and the decompression loop; returns 0 once the whole range has been read.
  std::expected<std::size_t, Error> decode(std::span<std::byte> out) override { return input_.read_into(out); }

 private:
  BufferedRange input_;
};

// What one call of a decompression library did.
struct Step {
  // How many input bytes the library took; decode consumes exactly these from the range.
  std::size_t consumed = 0;
  // Bytes written at the start of `out`, returned to the caller as decode's result.
  std::size_t produced = 0;
  // Set once the library reports the end of the compressed stream; after that decode always
  // returns 0.
  bool ended = false;
  std::optional<Error> error;
};

// The loop shared by the streaming decompressors: feed buffered input until output appears.
class StreamDecoder : public Decoder {
 public:
  explicit StreamDecoder(BufferedRange input) : input_(std::move(input)) {}

  // A library call may take input without writing any output, for example while it reads block
  // headers, so the loop keeps feeding input until some output appears; returning 0 then would
  // read as the end of the content.
  std::expected<std::size_t, Error> decode(std::span<std::byte> out) override {
    while (!ended_) {
      auto in = input_.available();
      if (!in) return std::unexpected(in.error());
      // Both spans are clamped so the libraries' unsigned counters can hold their sizes.
      const Step step = run(in->first(clamp_to_uint(in->size())), out.first(clamp_to_uint(out.size())));
      if (step.error) return std::unexpected(*step.error);
      // Only what the library took is consumed; the rest stays buffered for the next run.
      input_.consume(step.consumed);
      ended_ = step.ended;
      // At the end of the stream this returns even when nothing was produced, so the caller gets
      // its 0.
      if (step.produced > 0 || ended_) return step.produced;
      // available returns an empty span only once the range is exhausted, so no more input can
      // arrive to finish the stream.
      if (in->empty()) return std::unexpected(broken_stream());  // the data ends inside the stream
    }
    return 0;
  }

 protected:
  virtual Step run(std::span<const std::byte> in, std::span<std::byte> out) = 0;
  virtual Error broken_stream() const = 0;

 private:
  BufferedRange input_;
  bool ended_ = false;
};

// ISA-L's inflate: the same exact output as zlib's, in less than half the time.
class IsalInflater final : public StreamDecoder {
 public:
  explicit IsalInflater(BufferedRange input) : StreamDecoder(std::move(input)) { isal_inflate_init(&state_); }

 private:
  Step run(std::span<const std::byte> in, std::span<std::byte> out) override {
    state_.next_in = reinterpret_cast<std::uint8_t*>(const_cast<std::byte*>(in.data()));
    state_.avail_in = static_cast<std::uint32_t>(in.size());
    state_.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    state_.avail_out = static_cast<std::uint32_t>(out.size());
    const int status = isal_inflate(&state_);
    // Consumed and produced are how far the two counters fell during the call; the stream has
    // ended once ISA-L reports its final block finished.
    Step step{in.size() - state_.avail_in, out.size() - state_.avail_out, state_.block_state == ISAL_BLOCK_FINISH, std::nullopt};
    // Any status other than ISAL_DECOMP_OK becomes the corrupt-deflate error, and decode returns
    // it before consuming anything.
    if (status != ISAL_DECOMP_OK) step.error = broken_stream();
    return step;
  }
  Error broken_stream() const override { return broken_deflate_stream(); }

  inflate_state state_;  // about 85 KiB, set up by isal_inflate_init rather than cleared
};

class ZlibInflater final : public StreamDecoder {
 public:
  explicit ZlibInflater(BufferedRange input) : StreamDecoder(std::move(input)) {
    // Negative window bits select raw deflate with no zlib header or trailer, which is the form
    // the deflate method stores.
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) platform::panic("zlib: cannot start inflating");
  }
  ~ZlibInflater() override { inflateEnd(&stream_); }

 private:
  Step run(std::span<const std::byte> in, std::span<std::byte> out) override {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(in.data()));
    stream_.avail_in = static_cast<unsigned>(in.size());
    stream_.next_out = reinterpret_cast<Bytef*>(out.data());
    stream_.avail_out = static_cast<unsigned>(out.size());
    const int status = inflate(&stream_, Z_NO_FLUSH);
    // Running out of memory stops the program instead of being reported as bad data.
    if (status == Z_MEM_ERROR) platform::panic("zlib: out of memory");
    Step step{in.size() - stream_.avail_in, out.size() - stream_.avail_out, status == Z_STREAM_END, std::nullopt};
    // Z_BUF_ERROR only means no progress was possible; decode's loop then treats empty input as a
    // truncated stream.
    if (status != Z_OK && status != Z_BUF_ERROR && status != Z_STREAM_END) step.error = broken_stream();
    return step;
  }
  Error broken_stream() const override { return broken_deflate_stream(); }

  z_stream stream_{};
};

class Bzip2Decoder final : public StreamDecoder {
 public:
  Bzip2Decoder(BufferedRange input, BlockCache& blocks) : StreamDecoder(std::move(input)) {
    // The cache is passed as the opaque pointer, so the capture-less lambdas, which convert to the
    // plain function pointers bzlib takes, can reach it.
    stream_.opaque = &blocks;
    stream_.bzalloc = [](void* cache, int count, int size) {
      // count and size are multiplied as size_t, so the product cannot overflow an int.
      return static_cast<BlockCache*>(cache)->allocate(static_cast<std::size_t>(count) * static_cast<std::size_t>(size));
    };
    stream_.bzfree = [](void* cache, void* block) { static_cast<BlockCache*>(cache)->release(block); };
    // Zero verbosity and zero for `small`, which selects bzlib's usual faster decompression mode.
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) platform::panic("bzip2: cannot start decompressing");
  }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }

 private:
  Step run(std::span<const std::byte> in, std::span<std::byte> out) override {
    stream_.next_in = reinterpret_cast<char*>(const_cast<std::byte*>(in.data()));
    stream_.avail_in = static_cast<unsigned>(in.size());
    stream_.next_out = reinterpret_cast<char*>(out.data());
    stream_.avail_out = static_cast<unsigned>(out.size());
    const int status = BZ2_bzDecompress(&stream_);
    Step step{in.size() - stream_.avail_in, out.size() - stream_.avail_out, status == BZ_STREAM_END, std::nullopt};
    if (status != BZ_OK && status != BZ_STREAM_END) step.error = failure(status);
    return step;
  }
  // Used when the range runs out before BZ_STREAM_END, so a truncated stream reads as invalid
  // data.
  Error broken_stream() const override { return failure(BZ_DATA_ERROR); }

  static Error failure(int status) {
    switch (status) {
      case BZ_DATA_ERROR_MAGIC: return Error::bad_data("bzip2: bz2 header missing");
      case BZ_PARAM_ERROR: return Error::bad_data("bzip2: invalid parameters");
      case BZ_SEQUENCE_ERROR: return Error::bad_data("bzip2: sequence of operations invalid");
      // Running out of memory stops the program instead of becoming an Error.
      case BZ_MEM_ERROR: platform::panic("bzip2: out of memory");
      default: return Error::bad_data("bzip2: invalid data");
    }
  }

  bz_stream stream_{};
};

}  // namespace

// For example, a 10-byte range gets a 10-byte buffer and a 1 MiB range a 128 KiB one.
std::size_t input_buffer_size(std::uint64_t size) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(size, largest_input_buffer));
}

BufferedRange::BufferedRange(Source& source, std::uint64_t offset, std::uint64_t size)
    : source_(source), offset_(offset), remaining_(size), buffer_size_(input_buffer_size(size)) {}

std::expected<std::size_t, Error> BufferedRange::read_from_source(std::span<std::byte> out) {
  // Never asks for more than the range has left, and once remaining_ is 0 it returns 0 without
  // touching the source.
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining_));
  if (wanted == 0) return 0;
  auto got = source_.read_at(offset_, out.first(wanted));
  if (!got) return std::unexpected(Error::from_io(got.error()));
  // A source that yields nothing before the range is exhausted is treated as a truncated file, not
  // as the end.
  if (*got == 0)
    return std::unexpected(Error::from_io(platform::IoError::custom(platform::IoKind::UnexpectedEof, "failed to fill whole buffer")));
  offset_ += *got;
  remaining_ -= *got;
  return *got;
}

std::expected<std::span<const std::byte>, Error> BufferedRange::available() {
  // Refills only after everything buffered has been consumed, so unconsumed bytes are never
  // overwritten.
  if (buffered_.empty() && remaining_ > 0) {
    // The buffer is made at the first refill, left uninitialised, and then reused for every later
    // refill.
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<std::byte[]>(buffer_size_);
    auto got = read_from_source(std::span(buffer_.get(), buffer_size_));
    if (!got) return std::unexpected(got.error());
    buffered_ = std::span<const std::byte>(buffer_.get(), *got);
  }
  return buffered_;
}

std::expected<std::size_t, Error> BufferedRange::read_into(std::span<std::byte> out) { return read_from_source(out); }

// Every block starts with its size, so that a released block can be told large or small.
constexpr std::size_t block_header = alignof(std::max_align_t);
// Blocks of 1 MiB or more are cached for reuse; smaller ones go straight back to free.
constexpr std::size_t large_block = 1 << 20;

// The size is stored in the header just before the pointer handed out; the header is
// alignof(max_align_t) wide, so the block keeps malloc's alignment.
std::size_t& block_size(void* block) { return *reinterpret_cast<std::size_t*>(static_cast<std::byte*>(block) - block_header); }

void* BlockCache::allocate(std::size_t size) {
  if (size >= large_block) {
    std::lock_guard lock(mutex_);
    // First fit: a free block at least as large is reused whole, even if much larger. Its header
    // keeps its own size, so release still sees it as large.
    const auto fits = std::find_if(free_.begin(), free_.end(), [&](void* block) { return block_size(block) >= size; });
    if (fits != free_.end()) {
      void* block = *fits;
      free_.erase(fits);
      return block;
    }
  }
  // Reached for small blocks and when no cached block fits; the lock covers only the free list.
  auto* start = static_cast<std::byte*>(std::malloc(block_header + size));
  // A failed malloc returns nullptr to the library, as malloc itself would have.
  if (!start) return nullptr;
  void* block = start + block_header;
  block_size(block) = size;
  return block;
}

void BlockCache::release(void* block) {
  if (!block) return;
  // Large blocks wait on the free list for the next decoder and are freed only when the cache is
  // destroyed.
  if (block_size(block) >= large_block) {
    std::lock_guard lock(mutex_);
    free_.push_back(block);
    return;
  }
  std::free(static_cast<std::byte*>(block) - block_header);
}

BlockCache::~BlockCache() {
  // Only blocks on the list are freed here, so any decoder using the cache must be destroyed
  // before it.
  for (void* block : free_) std::free(static_cast<std::byte*>(block) - block_header);
}

// Method numbers follow the zip format: 0 stored, 8 deflate, 12 bzip2. Any other method yields
// nullptr for the caller to reject.
std::unique_ptr<Decoder> make_decoder(std::uint16_t method, BufferedRange input, BlockCache& blocks) {
  switch (method) {
    case 0: return std::make_unique<StoredDecoder>(std::move(input));
    case 8: return std::make_unique<IsalInflater>(std::move(input));
    case 12: return std::make_unique<Bzip2Decoder>(std::move(input), blocks);
    default: return nullptr;
  }
}

// make_decoder never picks this one; callers must ask for it explicitly.
std::unique_ptr<Decoder> make_zlib_inflater(BufferedRange input) { return std::make_unique<ZlibInflater>(std::move(input)); }

}  // namespace zip
