/*
 * Tests zip::Archive on archives made by real archivers and by the build_zip fixture builder:
 * every entry read back, entry-name decoding, a trailing comment being skipped, and error
 * reporting. Each archive is held in memory and opened through zip::MemorySource. read_entry
 * drains an entry in small chunks, and most failure checks compare only the error's message text.
 * error_cases pairs each damaged archive with the message expected either from opening it or from
 * reading its first entry.
 */
#include "zip/zip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/os_error.hpp"
#include "support/zip_builder.hpp"

namespace {

using namespace testsupport;

// Wraps the string's bytes as a source; every caller keeps the string alive for as long as the
// archive opened from it is used.
zip::MemorySource memory_source(const std::string& bytes) { return zip::MemorySource(std::as_bytes(std::span(bytes))); }

// The entry's whole content, read through a small buffer so that every decoder is resumed often.
std::expected<std::string, zip::Error> read_entry(const zip::Archive& archive, std::size_t index) {
  // Opening can fail on its own, for example on a bad local header, before any byte of data is
  // read.
  auto reader = archive.open_entry(index);
  if (!reader) return std::unexpected(reader.error());
  std::string content;
  std::array<std::byte, 1000> buffer{};
  for (;;) {
    // With a 1000-byte buffer, the 700,000-byte file in RealArchive needs at least 700 reads, so
    // decoder state must survive between calls.
    auto got = reader->read(buffer);
    if (!got) return std::unexpected(got.error());
    // A read of zero bytes marks the end of the entry; errors come back as values and are never
    // thrown.
    if (*got == 0) return content;
    content.append(reinterpret_cast<const char*>(buffer.data()), *got);
  }
}

// The archive's files and folders as tree_of shows a folder.
std::map<std::string, std::string> contents_of(zip::Archive& archive) {
  // Keys are entry names exactly as the archive decoded them, so folder entries keep their
  // trailing "/".
  std::map<std::string, std::string> tree;
  for (std::size_t i = 0; i < archive.size(); ++i) {
    auto content = read_entry(archive, i);
    // The streamed message is only evaluated when the expectation fails, so error() is only called
    // on an actual error; a failed entry is then recorded as empty.
    EXPECT_TRUE(content.has_value()) << archive.entry(i).name << ": " << content.error().message();
    tree[archive.entry(i).name] = content.value_or("");
  }
  return tree;
}

// Yields the error text from opening the archive, otherwise from reading the given entry,
// otherwise the literal "no error", so that one string comparison covers both stages.
std::string error_text(const std::string& bytes, std::size_t entry = 0) {
  auto source = memory_source(bytes);
  auto archive = zip::Archive::open(source);
  if (!archive) return archive.error().message();
  auto content = read_entry(*archive, entry);
  return content ? "no error" : content.error().message();
}

// Runs once per entry of all_archive_tools, and each instance is named by archive_tool_name.
class RealArchive : public testing::TestWithParam<ArchiveTool> {};

TEST_P(RealArchive, EveryEntryReadsBackAsWritten) {
  // A missing archiver skips its instance rather than failing it, so the suite still passes on
  // machines that lack some tools.
  if (!tool_available(GetParam())) GTEST_SKIP() << "the archiver is not installed";
  ScratchFolder scratch;
  const fs::path tree = scratch.path() / "tree";
  write_file(tree / "zozevozezad-client" / "start.sh", "#!/bin/sh\necho start\n");
  // The large files push content across many read calls; the empty file checks a zero-length
  // entry, which must still read back as "".
  write_file(tree / "zozevozezad-client" / "mods" / "big.jar", varied_content(700'000, 1));
  write_file(tree / "zozevozezad-client" / "config" / "empty.cfg", "");
  write_file(tree / "zozevozezad-client" / "versions" / "v.json", std::string(300'000, 'z'));
  const fs::path archive_path = scratch.path() / "client.zip";
  ASSERT_TRUE(make_archive_with(GetParam(), tree, archive_path));

  const std::string bytes = read_file(archive_path);
  auto source = memory_source(bytes);
  auto archive = zip::Archive::open(source);
  ASSERT_TRUE(archive.has_value()) << archive.error().debug();
  auto entries = contents_of(*archive);
  // Folder entries are dropped on both sides, so only files and their contents are compared.
  std::erase_if(entries, [](const auto& item) { return item.first.ends_with("/"); });  // only zip writes folder entries
  auto expected = tree_of(tree);
  std::erase_if(expected, [](const auto& item) { return item.first.ends_with("/"); });
  EXPECT_EQ(entries, expected);
}

INSTANTIATE_TEST_SUITE_P(Tools, RealArchive, testing::ValuesIn(all_archive_tools),
                         [](const auto& tool) { return archive_tool_name(tool.param); });

TEST(RealArchive, Zip64ArchiveReallyUsesTheZip64Records) {
  ScratchFolder scratch;
  write_file(scratch.path() / "tree" / "a.bin", varied_content(5000, 2));
  write_file(scratch.path() / "tree" / "b.bin", varied_content(5000, 3));
  // Each file is only 5000 bytes, so the zip64 records checked below come from the tool's choice
  // and not from any size that needs them.
  ASSERT_TRUE(make_archive_with(ArchiveTool::PythonZip64, scratch.path() / "tree", scratch.path() / "z.zip"));
  const std::string bytes = read_file(scratch.path() / "z.zip");
  EXPECT_NE(bytes.find("PK\x06\x06"), std::string::npos);  // zip64 end record
  EXPECT_NE(bytes.find("PK\x06\x07"), std::string::npos);  // and its locator
  // The central directory's 32-bit fields are all placeholders, so only the zip64 extra fields give them.
  EXPECT_NE(bytes.find(std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8), bytes.find("PK\x01\x02")), std::string::npos);
}

TEST(EntryNames, AreUtf8UnderTheFlagAndCodePage437Otherwise) {
  // Bit 11 of the general-purpose flags is the ZIP UTF-8 name flag; the second entry leaves it
  // clear, so its bytes are read as code page 437.
  const std::string bytes = build_zip({
      {.name = "caf\xC3\xA9/\xFFx.txt", .content = "u", .flags = 1 << 11},
      {.name = "\x80\x81\xE1\xFB.txt", .content = "c"},
  });
  auto source = memory_source(bytes);
  auto archive = zip::Archive::open(source);
  ASSERT_TRUE(archive.has_value());
  // The lone 0xFF byte is not valid UTF-8 and comes back as U+FFFD (EF BF BD), while the valid
  // sequence for é is kept unchanged.
  EXPECT_EQ(archive->entry(0).name, "caf\xC3\xA9/\xEF\xBF\xBDx.txt");
  EXPECT_EQ(archive->entry(1).name, "\xC3\x87\xC3\xBC\xC3\x9F\xE2\x88\x9A.txt");  // Çüß√
}

TEST(ArchiveOpen, EmptyArchiveHasNoEntriesAndACommentIsSkipped) {
  std::string bytes = build_zip({});
  // The end record's last two bytes are its little-endian comment length; setting it to 5 and
  // appending five bytes gives a real comment that the reader must step over to find the record.
  bytes[bytes.size() - 2] = 5;
  bytes += "notes";
  auto source = memory_source(bytes);
  auto archive = zip::Archive::open(source);
  ASSERT_TRUE(archive.has_value());
  EXPECT_EQ(archive->size(), 0u);
}

// what labels a failing case in the test output, bytes is the whole archive, and expected is the
// exact message wanted.
struct ErrorCase {
  const char* what;
  std::string bytes;
  std::string expected;
};

// Takes the string by value, so each case damages its own copy and the shared fixtures stay
// intact.
std::string with_byte(std::string bytes, std::size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

std::vector<ErrorCase> error_cases() {
  const std::string text(4000, 't');
  FixtureLayout stored_layout;
  const std::string stored = build_zip({{.name = "a.txt", .content = text}}, &stored_layout);
  const std::string two = build_zip({{.name = "a.txt", .content = "a"}, {.name = "b.txt", .content = "b"}});
  FixtureLayout deflate_layout;
  const std::string stored_blocks = build_zip({{.name = "a.txt", .content = text, .method = 8, .deflate_level = 0}}, &deflate_layout);
  FixtureLayout bzip_layout;
  const std::string bzip2 = build_zip({{.name = "a.txt", .content = varied_content(20'000, 4), .method = 12}}, &bzip_layout);
  const std::size_t end = stored_layout.end_record_offset;
  FixtureLayout two_layout;
  const std::string two_stored = build_zip({{.name = "a.txt", .content = text}, {.name = "b.txt", .content = text}}, &two_layout);
  // Absolute offset of a field inside the given entry's central directory header in two_stored.
  const auto central = [&](std::size_t entry, std::size_t field) { return two_layout.central_offsets[entry] + field; };
  // A second entry whose local header and data lie inside the first entry's data.
  FixtureLayout inner_layout;
  // Cut at the central directory, so only b.txt's local header and data remain; stored as a.bin's
  // content, they place a genuine local header inside a.bin's data.
  const std::string inner = build_zip({{.name = "b.txt", .content = text}}, &inner_layout).substr(0, inner_layout.directory_offset);
  FixtureLayout nested_layout;
  const std::string nested = build_zip({{.name = "a.bin", .content = inner}, {.name = "b.txt", .content = text}}, &nested_layout);
  // One MiB of zeros deflates to very little, so the declared uncompressed size can be made far
  // smaller or larger than what inflates.
  const std::string zeros(1 << 20, '\0');
  FixtureLayout bomb_layout;
  const std::string bomb = build_zip({{.name = "a.bin", .content = zeros, .method = 8}}, &bomb_layout);
  // Offset of the entry's uncompressed-size field in its central header, which the two "declared"
  // cases overwrite.
  const std::size_t bomb_size = bomb_layout.central_offsets[0] + central_uncompressed_size;
  // Cases range from files that are not archives at all, through damaged directories and local
  // headers, unsupported features, and corrupt deflate and bzip2 streams, to sizes and offsets
  // that contradict the data.
  return {
      {"an error page", "<html>Not Found</html>", "invalid Zip archive"},
      {"shorter than the end record", "PK\x05\x06", "invalid Zip archive"},
      {"directory cut short", stored.substr(0, stored_layout.directory_offset + 20) + stored.substr(end), "invalid Zip archive"},
      {"more entries than the directory holds", with_byte(with_byte(two, two.size() - 12, 3), two.size() - 14, 3), "invalid Zip archive"},
      {"directory beyond its end record", with_byte(stored, end + 16, 0x7F), "invalid Zip archive"},
      {"several disks", with_byte(stored, end + 4, 1), "unsupported Zip archive"},
      {"wrong local header signature", with_byte(stored, 3, 0x05), "invalid Zip archive"},
      {"data beyond the end of the file", stored.substr(0, 200) + stored.substr(stored_layout.directory_offset),
       "invalid Zip archive"},
      {"encrypted entry", build_zip({{.name = "a.txt", .content = "x", .flags = 1}}), "unsupported Zip archive"},
      {"LZMA entry", build_zip({{.name = "a.txt", .content = "x", .method = 14}}), "unsupported Zip archive"},
      {"flipped byte that still inflates", with_byte(stored_blocks, deflate_layout.data_offsets[0] + 100, 'u'), "Invalid checksum"},
      {"flipped stored byte", with_byte(stored, stored_layout.data_offsets[0] + 7, 'u'), "Invalid checksum"},
      {"broken deflate data", build_zip({{.name = "a.txt", .content = "x", .method = 8, .data = std::string("\xFF\xFF\xFF\xFF", 4)}}),
       "corrupt deflate stream"},
      // A fixed-code block whose first symbol copies from one byte back, before any output.
      {"deflate data that copies from before its start", build_zip({{.name = "a.txt", .content = "xxx", .method = 8, .data = std::string("\x03\x02\x00", 3)}}),
       "corrupt deflate stream"},
      // A dynamic block whose literal/length code leaves codes unused: malformed, though some
      // decoders read on through it.
      {"deflate data with an incomplete code",
       build_zip({{.name = "a.txt",
                   .content = "ceigbdfdcjdijfceddgbcbdgj",
                   .method = 8,
                   .data = std::string("\x05\xC1\x01\x11\x00\x00\x08\x02\xB1\xAE\xF2\xCA\x49\xFF\x00\x6E\x9E\x8B\x58\x5C\xAE\xEB\x81\xC8\x22\x7D", 26)}}),
       "corrupt deflate stream"},
      {"deflate data that stops early", build_zip({{.name = "a.txt", .content = text, .method = 8, .data = raw_deflate(text, 0).substr(0, 50)}}),
       "corrupt deflate stream"},
      {"bzip2 without its header", with_byte(bzip2, bzip_layout.data_offsets[0], 'X'), "bzip2: bz2 header missing"},
      {"bzip2 with broken data", with_byte(bzip2, bzip_layout.data_offsets[0] + 300, '\x55'), "bzip2: invalid data"},
      {"two entries share a local header", with_field(two_stored, central(1, central_local_offset), 0, 4), "invalid Zip archive"},
      {"data running into the next entry", with_field(two_stored, central(0, central_compressed_size), text.size() + 1, 4),
       "invalid Zip archive"},
      {"an entry inside another's data",
       with_field(nested, nested_layout.central_offsets[1] + central_local_offset, nested_layout.data_offsets[0], 4),
       "invalid Zip archive"},
      {"content longer than declared", with_field(bomb, bomb_size, 1000, 4), "invalid Zip archive"},
      {"content shorter than declared", with_field(bomb, bomb_size, zeros.size() + 1, 4), "invalid Zip archive"},
      {"stored content shorter than declared",
       with_field(stored, stored_layout.central_offsets[0] + central_uncompressed_size, text.size() + 1, 4), "invalid Zip archive"},
  };
}

TEST(ArchiveErrors, ReadAsTheArchiveReaderReportsThem) {
  // Each case reads entry 0, so the expected text comes from whichever stage fails first.
  for (const auto& c : error_cases()) EXPECT_EQ(error_text(c.bytes), c.expected) << c.what;
}

TEST(ArchiveOpen, LocalHeadersCloseTogetherAndFarApartAreEachFoundAndABadOneFailsOnlyItsEntry) {
  std::vector<FixtureEntry> entries;
  for (int i = 0; i < 300; ++i) {
    // Sizes are 100,000 bytes when i % 50 is 7 (i = 7, 57, ..., 257) and otherwise i % 13 bytes;
    // so i = 150 holds 7 bytes while i = 157 is large. Even entries are deflated and odd ones
    // stored.
    const std::size_t size = i % 50 == 7 ? 100'000 : static_cast<std::size_t>(i % 13);
    entries.push_back({.name = "f" + std::to_string(i), .content = varied_content(size, static_cast<unsigned>(i)), .method = std::uint16_t(i % 2 == 0 ? 8 : 0)});
  }
  FixtureLayout layout;
  const std::string bytes = build_zip(entries, &layout);
  auto source = memory_source(bytes);
  auto archive = zip::Archive::open(source);
  ASSERT_TRUE(archive.has_value());
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(read_entry(*archive, i), entries[i].content) << i;

  // The first entry, a small one, a large one, and the last entry each get a broken local
  // signature in turn.
  for (std::size_t bad : {std::size_t{0}, std::size_t{150}, std::size_t{157}, entries.size() - 1}) {
    const std::string broken = with_byte(bytes, layout.local_offsets[bad] + 3, 0x05);
    auto broken_source = memory_source(broken);
    auto opened = zip::Archive::open(broken_source);
    // Opening must still succeed, because the local headers are only checked when their entry is
    // opened.
    ASSERT_TRUE(opened.has_value());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto content = read_entry(*opened, i);
      // Only the damaged entry may fail, and all 299 others must still read in full.
      EXPECT_EQ(content ? "read" : content.error().message(), i == bad ? "invalid Zip archive" : "read") << bad << " " << i;
    }
  }
}

TEST(ArchiveErrors, ContentBeyondTheDeclaredSizeIsNeverHandedOut) {
  FixtureLayout layout;
  // Four MiB of one byte deflates small, but its declared uncompressed size is set to 1000 below.
  const std::string bytes = build_zip({{.name = "a.bin", .content = std::string(4 << 20, 'a'), .method = 8}}, &layout);
  const std::string declared_small = with_field(bytes, layout.central_offsets[0] + central_uncompressed_size, 1000, 4);
  auto source = memory_source(declared_small);
  auto archive = zip::Archive::open(source);
  ASSERT_TRUE(archive.has_value());
  auto reader = archive->open_entry(0);
  ASSERT_TRUE(reader.has_value());
  std::vector<std::byte> buffer(256 * 1024);
  std::size_t handed_out = 0;
  for (;;) {
    auto got = reader->read(buffer);
    if (!got) {
      EXPECT_EQ(got.error().message(), "invalid Zip archive");
      break;
    }
    // Ending cleanly would mean the excess content was silently accepted, so a zero-byte read
    // fails the test at once.
    ASSERT_NE(*got, 0u) << "the entry ended without an error";
    handed_out += *got;
  }
  // Even with a 256 KiB buffer, no more than the declared 1000 bytes may reach the caller before
  // the error.
  EXPECT_LE(handed_out, 1000u);
}

TEST(ArchiveErrors, ReadingTheArchiveFailsWithTheSourceError) {
  class FailingSource final : public zip::Source {
    // Every read fails, while size reports 100 bytes so that opening gets as far as reading.
    std::expected<std::size_t, platform::IoError> read_at(std::uint64_t, std::span<std::byte>) override {
      return std::unexpected(platform::IoError::from_os(testsupport::os_codes.device_error));
    }
    std::expected<std::uint64_t, platform::IoError> size() override { return 100; }
  } source;
  auto archive = zip::Archive::open(source);
  ASSERT_FALSE(archive.has_value());
  // The message must be the platform's own text for the OS error code, passed through unchanged.
  EXPECT_EQ(archive.error().message(),
            testsupport::os_error_text(testsupport::os_codes.device_error, "Input/output error (os error 5)"));
}

}  // namespace
