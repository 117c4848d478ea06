/*
 * Opens a ZIP archive by finding the end of central directory record in the file's tail, following
 * the zip64 locator when one lies just before it. It then reads every central header through a
 * buffered reader, finds each entry's data start from its local header, and rejects entries whose
 * byte ranges overlap. The Archive keeps the entries, their data offsets and one heap-held block
 * cache that every EntryReader it gives out shares. An EntryReader builds its decoder at its first
 * read, counts the bytes and CRC-32 as they pass, and checks both when the decoder reports the
 * end. A failing deflate entry is decoded again with zlib to choose the error that is reported.
 */
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "bytes.hpp"
#include "codec/utf8.hpp"
#include "decoder.hpp"
#include "names.hpp"
#include "zip/zip.hpp"

namespace zip {
namespace {

using detail::u16;
using detail::u32;
using detail::u64;

constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t end_record_signature = 0x06054b50;
constexpr std::uint32_t zip64_end_record_signature = 0x06064b50;
constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
constexpr std::size_t local_header_size = 30;
constexpr std::size_t central_header_size = 46;
constexpr std::size_t end_record_size = 22;
constexpr std::size_t zip64_end_record_size = 56;
constexpr std::size_t zip64_locator_size = 20;
// A comment length is a 16-bit field, so the end record lies within the file's last 22 + 65535
// bytes.
constexpr std::size_t longest_comment = 65535;
constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint16_t flag_encrypted = 1 << 0;
constexpr std::uint16_t flag_utf8_name = 1 << 11;
constexpr std::uint64_t no_data_offset = UINT64_MAX;  // the entry's local header is bad

// Where the central directory lies, as the end records tell it.
struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t entries = 0;
  std::uint64_t end = 0;  // where the records after the directory begin
};

// A short read means that the file is cut short or that a field points past its end, and it is
// reported as invalid with `what`, while a failed read stays an I/O error.
std::expected<std::vector<std::byte>, Error> read_exact(Source& source, std::uint64_t offset, std::size_t size,
                                                        const char* what) {
  std::vector<std::byte> bytes(size);
  auto got = source.read_at(offset, bytes);
  if (!got) return std::unexpected(Error::from_io(got.error()));
  if (*got != size) return std::unexpected(Error::invalid(what));
  return bytes;
}

std::optional<std::uint64_t> find_end_record(std::span<const std::byte> tail, std::uint64_t tail_offset) {
  // Scans backwards from the last place where a whole 22-byte record fits, so the match nearest
  // the end wins. A signature is taken only if its comment length keeps the record inside the
  // tail: in a 100-byte tail, a signature at 70 with comment length 8 ends at exactly 100.
  // find_directory ensures at least 22 bytes, so the start cannot wrap.
  for (std::size_t at = tail.size() - end_record_size + 1; at-- > 0;) {
    if (u32(tail, at) != end_record_signature) continue;
    if (at + end_record_size + u16(tail, at + 20) <= tail.size()) return tail_offset + at;
  }
  return std::nullopt;
}

std::expected<void, Error> check_single_disk(std::uint64_t disk, std::uint64_t directory_disk, std::uint64_t disk_entries,
                                             std::uint64_t entries) {
  // Archives on several disks are refused: both disk numbers must be 0 and this disk must hold
  // every entry.
  if (disk != 0 || directory_disk != 0 || disk_entries != entries) return std::unexpected(Error::unsupported("several disks"));
  return {};
}

std::expected<Directory, Error> read_zip64_directory(Source& source, std::uint64_t end_record_offset) {
  auto locator = read_exact(source, end_record_offset - zip64_locator_size, zip64_locator_size, "bad zip64 locator");
  if (!locator) return std::unexpected(locator.error());
  // The locator's total disk count must be exactly 1.
  if (u32(*locator, 16) != 1) return std::unexpected(Error::unsupported("several disks"));
  const std::uint64_t record_offset = u64(*locator, 8);
  // The 56-byte record must fit between its offset and the locator, which lies just before the end
  // record; the first test keeps the subtraction from wrapping.
  if (end_record_offset < zip64_locator_size + zip64_end_record_size ||
      record_offset > end_record_offset - zip64_locator_size - zip64_end_record_size)
    return std::unexpected(Error::invalid("bad zip64 locator"));
  auto record = read_exact(source, record_offset, zip64_end_record_size, "bad zip64 end record");
  if (!record) return std::unexpected(record.error());
  if (u32(*record, 0) != zip64_end_record_signature) return std::unexpected(Error::invalid("bad zip64 end record"));
  if (auto single = check_single_disk(u32(*record, 16), u32(*record, 20), u64(*record, 24), u64(*record, 32)); !single)
    return std::unexpected(single.error());
  // The directory's end bound becomes the zip64 record's offset, so the directory must lie before
  // that record.
  return Directory{u64(*record, 48), u64(*record, 40), u64(*record, 32), record_offset};
}

bool has_zip64_locator(Source& source, std::uint64_t end_record_offset) {
  if (end_record_offset < zip64_locator_size) return false;
  std::array<std::byte, 4> signature{};
  auto got = source.read_at(end_record_offset - zip64_locator_size, signature);
  return got && *got == signature.size() && u32(signature, 0) == zip64_locator_signature;
}

std::expected<Directory, Error> find_directory(Source& source, std::uint64_t source_size) {
  if (source_size < end_record_size) return std::unexpected(Error::invalid("file too short"));
  const auto tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(source_size, end_record_size + longest_comment));
  auto tail = read_exact(source, source_size - tail_size, tail_size, "file too short");
  if (!tail) return std::unexpected(tail.error());
  const auto end_offset = find_end_record(*tail, source_size - tail_size);
  if (!end_offset) return std::unexpected(Error::invalid("no end of central directory record"));
  // The record is viewed inside the tail already read, at its offset relative to the tail's start.
  const auto record = std::span<const std::byte>(*tail).subspan(static_cast<std::size_t>(*end_offset - (source_size - tail_size)));

  Directory directory;
  // A zip64 locator just before the end record means that the record's 32-bit fields may be
  // placeholders, so the zip64 record's values are used.
  if (has_zip64_locator(source, *end_offset)) {
    auto zip64 = read_zip64_directory(source, *end_offset);
    if (!zip64) return std::unexpected(zip64.error());
    directory = *zip64;
  } else {
    if (auto single = check_single_disk(u16(record, 4), u16(record, 6), u16(record, 8), u16(record, 10)); !single)
      return std::unexpected(single.error());
    // Classic record: the disk fields are at 4, 6 and 8, the entry count at 10, the directory size
    // at 12 and the offset at 16.
    directory = Directory{u32(record, 16), u32(record, 12), u16(record, 10), *end_offset};
  }
  // The directory must end at or before the records that follow it; the test uses subtraction so
  // that a huge offset plus size cannot wrap.
  if (directory.offset > directory.end || directory.size > directory.end - directory.offset)
    return std::unexpected(Error::invalid("bad central directory offset or size"));
  // Each central header takes at least 46 bytes, so a 460-byte directory holds at most 10 entries;
  // this also bounds the reserve in open by the directory's size.
  if (directory.entries > directory.size / central_header_size)
    return std::unexpected(Error::invalid("bad central directory entry count"));
  return directory;
}

// Reads the central directory in order through a small buffer.
class DirectoryReader {
 public:
  DirectoryReader(Source& source, const Directory& directory) : input_(source, directory.offset, directory.size) {}

  // Gathers count bytes across the buffered views and consumes what it copies. An empty view means
  // the directory ran out before count bytes, which is reported as a bad header.
  std::expected<std::vector<std::byte>, Error> take(std::size_t count) {
    std::vector<std::byte> out;
    out.reserve(count);
    while (out.size() < count) {
      auto available = input_.available();
      if (!available) return std::unexpected(available.error());
      if (available->empty()) return std::unexpected(Error::invalid("bad central directory header"));
      const std::size_t used = std::min(available->size(), count - out.size());
      out.insert(out.end(), available->begin(), available->begin() + static_cast<std::ptrdiff_t>(used));
      input_.consume(used);
    }
    return out;
  }

 private:
  BufferedRange input_;
};

std::expected<void, Error> apply_zip64_extra(std::span<const std::byte> extra, Entry& entry) {
  constexpr std::uint32_t in_zip64 = 0xFFFFFFFF;
  // Walks the extra field's records, each a 2-byte id, a 2-byte length and its payload; fewer than
  // 4 trailing bytes are ignored.
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint16_t id = u16(extra, at);
    const std::size_t length = u16(extra, at + 2);
    if (at + 4 + length > extra.size()) return std::unexpected(Error::invalid("bad extra field"));
    if (id == zip64_extra_id) {
      const auto field = extra.subspan(at + 4, length);
      std::size_t next = 0;
      // Only fields whose 32-bit value was 0xFFFFFFFF are taken from the zip64 record, in this
      // fixed order, each from the next 8 bytes. If only the compressed size is marked, it comes
      // from the record's first 8 bytes.
      for (std::uint64_t* value : {&entry.uncompressed_size, &entry.compressed_size, &entry.local_header_offset}) {
        if (*value != in_zip64) continue;
        if (next + 8 > field.size()) return std::unexpected(Error::invalid("bad zip64 extra field"));
        *value = u64(field, next);
        next += 8;
      }
    }
    at += 4 + length;
  }
  return {};
}

std::string decode_name(std::span<const std::byte> bytes, bool utf8) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Names without the UTF-8 flag are read as code page 437; invalid UTF-8 is decoded lossily
  // rather than refused.
  return utf8 ? codec::utf8_lossy(text) : detail::cp437_to_utf8(text);
}

std::expected<Entry, Error> read_central_header(DirectoryReader& reader) {
  auto header = reader.take(central_header_size);
  if (!header) return std::unexpected(header.error());
  if (u32(*header, 0) != central_header_signature) return std::unexpected(Error::invalid("bad central directory header"));
  const std::uint16_t flags = u16(*header, 8);
  Entry entry;
  entry.method = u16(*header, 10);
  entry.crc32 = u32(*header, 16);
  entry.compressed_size = u32(*header, 20);
  entry.uncompressed_size = u32(*header, 24);
  entry.encrypted = (flags & flag_encrypted) != 0;
  entry.local_header_offset = u32(*header, 42);
  // The name, extra field and comment follow the fixed header in that order, with their lengths at
  // 28, 30 and 32; the comment is read only to move past it.
  auto name = reader.take(u16(*header, 28));
  if (!name) return std::unexpected(name.error());
  auto extra = reader.take(u16(*header, 30));
  if (!extra) return std::unexpected(extra.error());
  if (auto comment = reader.take(u16(*header, 32)); !comment) return std::unexpected(comment.error());
  entry.name = decode_name(*name, (flags & flag_utf8_name) != 0);
  // This is applied last so that the zip64 values replace the 32-bit placeholders just read.
  if (auto applied = apply_zip64_extra(*extra, entry); !applied) return std::unexpected(applied.error());
  return entry;
}

// Where the entry's data starts, from its local header.
std::optional<std::uint64_t> data_offset_in(std::span<const std::byte> header, const Entry& entry) {
  // A short header or one without the signature gives no offset.
  if (header.size() < local_header_size || u32(header, 0) != local_header_signature) return std::nullopt;
  // Uses the local header's own name and extra lengths, which may differ from the central
  // header's: a header at 1000 with an 8-byte name and a 4-byte extra gives data at 1000 + 30 + 8
  // + 4 = 1042.
  return entry.local_header_offset + local_header_size + u16(header, 26) + u16(header, 28);
}

std::expected<std::uint64_t, Error> locate_data(Source& source, const Entry& entry) {
  std::array<std::byte, local_header_size> header{};
  auto got = source.read_at(entry.local_header_offset, header);
  if (!got) return std::unexpected(Error::from_io(got.error()));
  // Only the bytes actually read are kept, so a header cut off by the end of the file is reported
  // as invalid.
  const auto offset = data_offset_in(std::span(header).first(*got), entry);
  if (!offset) return std::unexpected(Error::invalid("bad local file header"));
  return *offset;
}

// How far one read of local headers reaches: the headers of small entries lie close together.
constexpr std::uint64_t header_window = 64 * 1024;

// Where each entry's data starts (no_data_offset where its header cannot be read or is bad), read
// a window at a time: a window reaches from one header to the last of the next entries' headers
// that fits in it, so an entry far from the next costs a read of its header alone.
std::vector<std::uint64_t> locate_all_data(Source& source, const std::vector<Entry>& entries) {
  std::vector<std::uint64_t> data_offsets;
  data_offsets.reserve(entries.size());
  std::vector<std::byte> window;
  std::uint64_t window_start = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint64_t at = entries[i].local_header_offset;
    // A new window is read unless this whole header lies in the current one; the tests are ordered
    // so that the last subtraction cannot wrap.
    if (at < window_start || at - window_start > window.size() || window.size() - (at - window_start) < local_header_size) {
      std::uint64_t reach = local_header_size;
      // The reach grows over the following headers in directory order and stops at the first one
      // that lies before this header or too far for its 30 bytes to fit in header_window. With
      // headers at 0, 100, 250 and 70000, the window is 280 bytes.
      for (std::size_t next = i + 1; next < entries.size(); ++next) {
        const std::uint64_t later = entries[next].local_header_offset;
        if (later < at || later - at > header_window - local_header_size) break;
        reach = std::max(reach, later - at + local_header_size);
      }
      window.resize(static_cast<std::size_t>(reach));
      const auto got = source.read_at(at, window);
      // A failed read leaves an empty window, so each header in it gets no_data_offset, and
      // open_entry later reads that header again to report the error.
      window.resize(got ? *got : 0);
      window_start = at;
    }
    const std::size_t from = static_cast<std::size_t>(at - window_start);
    const auto header = window.size() - from >= local_header_size ? std::span(window).subspan(from, local_header_size)
                                                                   : std::span<const std::byte>();
    data_offsets.push_back(data_offset_in(header, entries[i]).value_or(no_data_offset));
  }
  return data_offsets;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// Each entry owns the bytes from its local header to the end of its data; entries that share bytes
// (one local header named twice, data ranges that overlap) could unpack the same data over and over.
std::expected<void, Error> check_disjoint(const std::vector<Entry>& entries, const std::vector<std::uint64_t>& data_offsets) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  ranges.reserve(entries.size());
  // Entries with a bad local header have no known data start and are left out; the saturating add
  // keeps a huge compressed size from wrapping a range's end below its start.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (data_offsets[i] != no_data_offset)
      ranges.emplace_back(entries[i].local_header_offset, saturating_add(data_offsets[i], entries[i].compressed_size));
  std::sort(ranges.begin(), ranges.end());
  std::uint64_t covered_until = 0;
  for (const auto& [start, end] : ranges) {
    // Sorted by start, the ranges are disjoint when each one starts at or after the previous one's
    // end: [0,100) followed by [90,200) overlaps, and two entries naming one header share a start.
    if (start < covered_until) return std::unexpected(Error::invalid("entries overlap"));
    covered_until = end;
  }
  return {};
}

}  // namespace

std::expected<std::size_t, platform::IoError> MemorySource::read_at(std::uint64_t offset, std::span<std::byte> buffer) {
  // An offset at or past the end reads nothing, which keeps the rule that reads fall short only at
  // the end.
  if (offset >= bytes_.size()) return 0;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), bytes_.size() - offset));
  std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
  return count;
}

// The block cache sits behind a unique_ptr, so its address stays fixed when the Archive is moved
// and the pointers that EntryReaders hold stay valid.
Archive::Archive(Source& source, std::uint64_t source_size, std::vector<Entry> entries, std::vector<std::uint64_t> data_offsets)
    : source_(&source),
      blocks_(std::make_unique<BlockCache>()),
      source_size_(source_size),
      entries_(std::move(entries)),
      data_offsets_(std::move(data_offsets)) {}
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

std::expected<Archive, Error> Archive::open(Source& source) {
  auto source_size = source.size();
  if (!source_size) return std::unexpected(Error::from_io(source_size.error()));
  auto directory = find_directory(source, *source_size);
  if (!directory) return std::unexpected(directory.error());
  DirectoryReader reader(source, *directory);
  std::vector<Entry> entries;
  // The entry count was bounded by the directory's size in find_directory, so this reserve cannot
  // outgrow the directory.
  entries.reserve(static_cast<std::size_t>(directory->entries));
  for (std::uint64_t i = 0; i < directory->entries; ++i) {
    auto entry = read_central_header(reader);
    if (!entry) return std::unexpected(entry.error());
    entries.push_back(std::move(*entry));
  }
  // Local headers are read only after the whole directory, so that each window can look ahead to
  // later entries' offsets.
  std::vector<std::uint64_t> data_offsets = locate_all_data(source, entries);
  if (auto disjoint = check_disjoint(entries, data_offsets); !disjoint) return std::unexpected(disjoint.error());
  return Archive(source, *source_size, std::move(entries), std::move(data_offsets));
}

std::expected<EntryReader, Error> Archive::open_entry(std::size_t index) const {
  // index must be below size(); it is not checked here.
  const Entry& entry = entries_[index];
  if (entry.encrypted) return std::unexpected(Error::unsupported("encrypted entry"));
  // A bad local header is read again for its error, so that only offsets need to be kept.
  const auto data_offset = data_offsets_[index] != no_data_offset ? data_offsets_[index] : locate_data(*source_, entry);
  if (!data_offset) return std::unexpected(data_offset.error());
  // Methods 0, 8 and 12 are stored, deflate and bzip2; the method is checked after the local
  // header, so a bad header is reported first.
  if (entry.method != 0 && entry.method != 8 && entry.method != 12)
    return std::unexpected(Error::unsupported("compression method " + std::to_string(entry.method)));
  // The data must end within the file; the test avoids addition so that a huge compressed size
  // cannot wrap.
  if (*data_offset > source_size_ || entry.compressed_size > source_size_ - *data_offset)
    return std::unexpected(Error::invalid("entry data beyond the end of the file"));
  return EntryReader(*source_, *blocks_, entry, *data_offset);
}

std::size_t reader_memory(const Entry& entry) {
  // A bzip2 reader's figure is 65,536 + 3,600,000 = 3,665,536 bytes of state plus its input
  // buffer, while a stored entry needs neither buffer nor state.
  constexpr std::size_t bunzip2_state = 64 * 1024 + 9 * 100'000 * sizeof(std::int32_t);  // largest block size, small 0
  const std::size_t input = entry.method == 0 ? 0 : input_buffer_size(entry.compressed_size);
  return input + (entry.method == 8 ? sizeof(inflate_state) : entry.method == 12 ? bunzip2_state : 0);
}

EntryReader::EntryReader(Source& source, BlockCache& blocks, const Entry& entry, std::uint64_t data_offset)
    : source_(&source),
      blocks_(&blocks),
      method_(entry.method),
      data_offset_(data_offset),
      compressed_size_(entry.compressed_size),
      declared_size_(entry.uncompressed_size),
      declared_crc_(entry.crc32) {}

EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&&) noexcept = default;
EntryReader::~EntryReader() = default;

std::expected<std::size_t, Error> EntryReader::read(std::span<std::byte> buffer) {
  // A finished reader keeps returning 0, and an empty buffer also returns 0 without starting the
  // decoder, so the caller cannot tell it apart from the end.
  if (finished_ || buffer.empty()) return 0;
  // The decoder reads only this entry's compressed bytes and shares the archive's block cache.
  if (!decoder_) decoder_ = make_decoder(method_, BufferedRange(*source_, data_offset_, compressed_size_), *blocks_);
  auto produced = read_checked(buffer);
  // Only deflate failures are judged again by zlib.
  if (!produced && method_ == 8) return std::unexpected(zlib_verdict(std::move(produced.error()), buffer));
  return produced;
}

std::expected<std::size_t, Error> EntryReader::read_checked(std::span<std::byte> buffer) {
  auto produced = decoder_->decode(buffer);
  if (!produced) return std::unexpected(produced.error());
  if (*produced == 0) {
    // The decoder is released at the end, which frees its buffers and state before the totals are
    // checked.
    finished_ = true;
    decoder_.reset();
    return check_end();
  }
  // produced_ never exceeds declared_size_, so the subtraction cannot wrap. With 100 declared and
  // 90 produced, a decode of 20 exceeds the remaining 10 and is refused, so the extra bytes are
  // neither counted nor returned.
  if (*produced > declared_size_ - produced_) return std::unexpected(Error::invalid("entry longer than its declared size"));
  produced_ += *produced;
  // The CRC-32 runs over every byte returned so far, so that check_end can compare it with the
  // stored one.
  crc_ = crc32_gzip_refl(crc_, reinterpret_cast<const unsigned char*>(buffer.data()), *produced);
  return *produced;
}

// ISA-L decodes some malformed streams that zlib refuses (incomplete Huffman codes); their content
// then fails its checks. So the failure of a deflate entry is the one met when zlib reads it again,
// which names such a stream corrupt. Only failing entries pay for the second reading.
Error EntryReader::zlib_verdict(Error failure, std::span<std::byte> buffer) {
  // zlib starts again from the entry's first compressed byte, so the counts restart too. The
  // caller's buffer serves as scratch space, and its contents are overwritten.
  decoder_ = make_zlib_inflater(BufferedRange(*source_, data_offset_, compressed_size_));
  produced_ = 0;
  crc_ = 0;
  for (;;) {
    auto produced = read_checked(buffer);
    if (!produced) return std::move(produced.error());
    // If zlib reads the whole entry and its length and CRC checks pass, the first failure stands.
    if (*produced == 0) return failure;
  }
}

std::expected<std::size_t, Error> EntryReader::check_end() const {
  // The length is checked before the CRC, so a short entry is reported as short rather than as a
  // bad checksum.
  if (produced_ != declared_size_) return std::unexpected(Error::invalid("entry shorter than its declared size"));
  // A checksum mismatch is an I/O error of kind InvalidData, not an invalid archive.
  if (crc_ != declared_crc_) return std::unexpected(Error::bad_data("Invalid checksum"));
  return 0;
}

}  // namespace zip
