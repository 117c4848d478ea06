#pragma once
// A ZIP archive reader (stored, deflate and bzip2 entries, zip64) over a seekable source. Entries
// are decompressed as streams; the archive is read with positioned reads, never loaded whole.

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

// Random access to the archive's bytes.
class Source {
 public:
  virtual ~Source() = default;
  // Fills `buffer` from `offset`; fewer bytes only at the end of the source.
  virtual std::expected<std::size_t, platform::IoError> read_at(std::uint64_t offset, std::span<std::byte> buffer) = 0;
  virtual std::expected<std::uint64_t, platform::IoError> size() = 0;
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

class Decoder;

// One entry's content, decompressed; the CRC-32 is checked when the end is reached.
class EntryReader {
 public:
  EntryReader(EntryReader&&) noexcept;
  EntryReader& operator=(EntryReader&&) noexcept;
  ~EntryReader();

  // Fills part of `buffer`; 0 at the end of the entry.
  std::expected<std::size_t, Error> read(std::span<std::byte> buffer);

 private:
  friend class Archive;
  EntryReader(Source& source, const Entry& entry, std::uint64_t data_offset);
  std::unique_ptr<Decoder> decoder_;
  std::uint32_t expected_crc_;
  std::uint32_t crc_ = 0;
  bool finished_ = false;
};

class Archive {
 public:
  // Reads the end record and the whole central directory.
  static std::expected<Archive, Error> open(Source& source);

  std::size_t size() const { return entries_.size(); }
  const Entry& entry(std::size_t index) const { return entries_[index]; }
  // Checks the entry (encryption, local header, method) and starts reading its content.
  std::expected<EntryReader, Error> open_entry(std::size_t index);

 private:
  Archive(Source& source, std::uint64_t source_size, std::vector<Entry> entries)
      : source_(&source), source_size_(source_size), entries_(std::move(entries)) {}
  Source* source_;
  std::uint64_t source_size_;
  std::vector<Entry> entries_;
};

}  // namespace zip
