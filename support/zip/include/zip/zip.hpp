#pragma once
// A ZIP archive reader (stored, deflate and bzip2 entries, zip64) over a seekable source. Entries
// are decompressed as streams; the archive is read with positioned reads, never loaded whole.
// Once open, an archive's entries may be read on several threads at once.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/io_error.hpp"
#include "zip/error.hpp"

namespace zip {

// Random access to the archive's bytes. `read_at` may be called from several threads at once.
class Source {
 public:
  virtual ~Source() = default;
  // Fills `buffer` from `offset`; fewer bytes only at the end of the source.
  virtual std::expected<std::size_t, platform::IoError> read_at(std::uint64_t offset, std::span<std::byte> buffer) = 0;
  virtual std::expected<std::uint64_t, platform::IoError> size() = 0;
};

// An archive held in memory; the bytes must outlive the source.
class MemorySource final : public Source {
 public:
  explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes) {}
  std::expected<std::size_t, platform::IoError> read_at(std::uint64_t offset, std::span<std::byte> buffer) override;
  std::expected<std::uint64_t, platform::IoError> size() override { return bytes_.size(); }

 private:
  std::span<const std::byte> bytes_;
};

struct Entry {
  std::string name;  // UTF-8 (from UTF-8 or code page 437, as the entry's flag says)
  std::uint16_t method = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint32_t crc32 = 0;
  bool encrypted = false;
  std::uint64_t local_header_offset = 0;

  bool is_folder() const { return !name.empty() && name.back() == '/'; }
};

// The most memory an open reader of `entry` holds while it is read (buffers, decompressor state).
std::size_t reader_memory(const Entry& entry);

class Decoder;
class BlockCache;

// One entry's content, decompressed; it must not outlive its archive. Its length must be the declared uncompressed size (more is
// never handed out) and its CRC-32 the stored one; both are checked when the end is reached.
class EntryReader {
 public:
  EntryReader(EntryReader&&) noexcept;
  EntryReader& operator=(EntryReader&&) noexcept;
  ~EntryReader();

  // Fills part of `buffer`; 0 at the end of the entry.
  std::expected<std::size_t, Error> read(std::span<std::byte> buffer);

 private:
  friend class Archive;
  EntryReader(Source& source, BlockCache& blocks, const Entry& entry, std::uint64_t data_offset);
  std::expected<std::size_t, Error> read_checked(std::span<std::byte> buffer);
  Error zlib_verdict(Error failure, std::span<std::byte> buffer);
  std::expected<std::size_t, Error> check_end() const;

  Source* source_;
  BlockCache* blocks_;
  std::uint16_t method_;
  std::uint64_t data_offset_;
  std::uint64_t compressed_size_;
  std::uint64_t declared_size_;
  std::uint32_t declared_crc_;
  std::unique_ptr<Decoder> decoder_;  // made at the first read
  std::uint64_t produced_ = 0;
  std::uint32_t crc_ = 0;
  bool finished_ = false;
};

class Archive {
 public:
  // Reads the end record, the whole central directory and every entry's local header. Entries
  // whose local headers and data overlap make the archive invalid.
  static std::expected<Archive, Error> open(Source& source);
  Archive(Archive&&) noexcept;
  Archive& operator=(Archive&&) noexcept;
  ~Archive();

  std::size_t size() const { return entries_.size(); }
  const Entry& entry(std::size_t index) const { return entries_[index]; }
  // Checks the entry (encryption, local header, method) and gives a reader of its content. Cheap:
  // nothing is read or allocated until the reader's first read.
  std::expected<EntryReader, Error> open_entry(std::size_t index) const;

 private:
  Archive(Source& source, std::uint64_t source_size, std::vector<Entry> entries, std::vector<std::uint64_t> data_offsets);
  Source* source_;
  std::unique_ptr<BlockCache> blocks_;
  std::uint64_t source_size_;
  std::vector<Entry> entries_;
  std::vector<std::uint64_t> data_offsets_;  // where each entry's data starts, when its local header is good
};

}  // namespace zip
