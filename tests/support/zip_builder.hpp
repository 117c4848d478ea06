#pragma once
// Hand-built ZIP archives for damaged and hostile cases, and real ones made by Info-ZIP zip,
// Python's zipfile, 7-Zip, bsdtar and jar.

#include <bzlib.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scratch.hpp"

namespace testsupport {

struct FixtureEntry {
  std::string name{};
  std::string content{};
  std::uint16_t method = 0;         // 8 deflates and 12 bzip2-compresses the content; others store it
  std::uint16_t flags = 0;
  int deflate_level = 6;            // 0 gives stored deflate blocks, whose bytes can be changed safely
  std::optional<std::string> data{};  // the entry's data as written, instead of the compressed content
};

struct FixtureLayout {
  std::vector<std::size_t> local_offsets;
  std::vector<std::size_t> data_offsets;
  std::vector<std::size_t> central_offsets;  // of each entry's central directory header
  std::size_t directory_offset = 0;
  std::size_t end_record_offset = 0;
};

// zlib counts one buffer in an unsigned int, which a fixture never outgrows.
inline uInt zlib_length(std::size_t length) {
  if (length > std::numeric_limits<uInt>::max()) throw std::length_error("fixture too large for one zlib call");
  return static_cast<uInt>(length);
}

inline std::string raw_deflate(const std::string& content, int level) {
  z_stream stream{};
  deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&stream, zlib_length(content.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = zlib_length(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = zlib_length(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

inline std::string bzip2_compress(const std::string& content) {
  std::string out(content.size() + content.size() / 100 + 600, '\0');
  unsigned length = static_cast<unsigned>(out.size());
  BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(content.data()), static_cast<unsigned>(content.size()), 9, 0, 0);
  out.resize(length);
  return out;
}

inline void put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string build_zip(const std::vector<FixtureEntry>& entries, FixtureLayout* layout = nullptr) {
  std::string out, directory;
  FixtureLayout positions;
  for (const auto& entry : entries) {
    std::string data = entry.data ? *entry.data
                       : entry.method == 8  ? raw_deflate(entry.content, entry.deflate_level)
                       : entry.method == 12 ? bzip2_compress(entry.content)
                                            : entry.content;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()), static_cast<uInt>(entry.content.size()));
    positions.local_offsets.push_back(out.size());
    auto common = [&](std::string& header) {
      put(header, 20, 2), put(header, entry.flags, 2), put(header, entry.method, 2), put(header, 0, 4);
      put(header, crc, 4), put(header, data.size(), 4), put(header, entry.content.size(), 4);
      put(header, entry.name.size(), 2), put(header, 0, 2);
    };
    put(out, 0x04034b50, 4), common(out), out += entry.name;
    positions.data_offsets.push_back(out.size());
    out += data;
    positions.central_offsets.push_back(directory.size());
    put(directory, 0x02014b50, 4), put(directory, 20, 2), common(directory);
    put(directory, 0, 2), put(directory, 0, 2), put(directory, 0, 2), put(directory, 0, 4);
    put(directory, positions.local_offsets.back(), 4), directory += entry.name;
  }
  positions.directory_offset = out.size();
  for (auto& offset : positions.central_offsets) offset += out.size();
  out += directory;
  positions.end_record_offset = out.size();
  put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2), put(out, entries.size(), 2), put(out, entries.size(), 2);
  put(out, directory.size(), 4), put(out, positions.directory_offset, 4), put(out, 0, 2);
  if (layout) *layout = positions;
  return out;
}

// `bytes` with the little-endian field of `width` bytes at `at` set to `value`.
inline std::string with_field(std::string bytes, std::size_t at, std::uint64_t value, int width) {
  std::string field;
  put(field, value, width);
  bytes.replace(at, field.size(), field);
  return bytes;
}
// Central directory header fields, from the header's start.
constexpr std::size_t central_compressed_size = 20;
constexpr std::size_t central_uncompressed_size = 24;
constexpr std::size_t central_local_offset = 42;

// Real archives of the folder `tree` (entries named relative to it), written by the tools.
enum class ArchiveTool { ZipStored, ZipDeflate, PythonDeflate, PythonBzip2, PythonZip64, SevenZip, Bsdtar, Jar };

inline std::string archive_tool_name(ArchiveTool tool) {
  static const char* const names[] = {"ZipStored", "ZipDeflate", "PythonDeflate", "PythonBzip2",
                                      "PythonZip64", "SevenZip", "Bsdtar", "Jar"};
  return names[static_cast<std::size_t>(tool)];
}
inline const std::vector<ArchiveTool> all_archive_tools = {
    ArchiveTool::ZipStored,   ArchiveTool::ZipDeflate, ArchiveTool::PythonDeflate, ArchiveTool::PythonBzip2,
    ArchiveTool::PythonZip64, ArchiveTool::SevenZip,   ArchiveTool::Bsdtar,        ArchiveTool::Jar};
// zipfile, as used here, writes no entries for folders.
inline bool writes_folder_entries(ArchiveTool tool) {
  return tool != ArchiveTool::PythonDeflate && tool != ArchiveTool::PythonBzip2 && tool != ArchiveTool::PythonZip64;
}

// Whether the tool's program is installed (zip and python3 always are).
inline bool tool_available(ArchiveTool tool) {
  switch (tool) {
    case ArchiveTool::SevenZip: return run("command -v 7z >/dev/null 2>&1");
    case ArchiveTool::Bsdtar: return run("command -v bsdtar >/dev/null 2>&1");
    case ArchiveTool::Jar: return run("command -v jar >/dev/null 2>&1");
    default: return true;
  }
}

inline bool run_archive_tool(ArchiveTool tool, const fs::path& tree, const fs::path& archive) {
  const std::string cd = "cd " + shell_quoted(tree) + " && ";
  switch (tool) {
    case ArchiveTool::ZipStored: return run(cd + "zip -q -r -0 " + shell_quoted(archive) + " .");
    case ArchiveTool::ZipDeflate: return run(cd + "zip -q -r -9 " + shell_quoted(archive) + " .");
    case ArchiveTool::SevenZip: return run(cd + "7z a -tzip -mm=Deflate -bd -bso0 -bsp0 " + shell_quoted(archive) + " .");
    case ArchiveTool::Bsdtar: return run(cd + "bsdtar --format zip -cf " + shell_quoted(archive) + " *");
    case ArchiveTool::Jar: return run("jar --create --no-manifest --file " + shell_quoted(archive) + " -C " + shell_quoted(tree) + " .");
    default: break;
  }
  // Lowering the zip64 limit makes zipfile write zip64 sizes, offsets and end records for a small archive.
  const std::string script =
      "import os, sys, zipfile\n"
      "mode, out, root = sys.argv[1], sys.argv[2], sys.argv[3]\n"
      "if mode == 'zip64': zipfile.ZIP64_LIMIT = 100\n"
      "method = zipfile.ZIP_BZIP2 if mode == 'bzip2' else zipfile.ZIP_DEFLATED\n"
      "with zipfile.ZipFile(out, 'w', compression=method) as z:\n"
      "    for folder, subfolders, files in os.walk(root):\n"
      "        subfolders.sort()\n"
      "        for name in sorted(files):\n"
      "            path = os.path.join(folder, name)\n"
      "            with open(path, 'rb') as f, z.open(os.path.relpath(path, root), 'w', force_zip64=(mode == 'zip64')) as e:\n"
      "                e.write(f.read())\n";
  const char* mode = tool == ArchiveTool::PythonBzip2 ? "bzip2" : tool == ArchiveTool::PythonZip64 ? "zip64" : "deflate";
  const fs::path script_path = archive.parent_path() / "make_archive.py";
  write_file(script_path, script);
  return run("python3 " + shell_quoted(script_path) + " " + mode + " " + shell_quoted(archive) + " " + shell_quoted(tree));
}

// The Windows tests cannot run the tools (std::system starts cmd.exe there), so a native run of
// the same tests with VIROVUDIZED_ARCHIVE_FIXTURES set leaves each archive in that folder, named
// by the tool and a digest of the tree (names and contents), and the Windows run takes it there.
inline fs::path archive_fixture(ArchiveTool tool, const fs::path& tree) {
  const char* folder = std::getenv("VIROVUDIZED_ARCHIVE_FIXTURES");
  if (!folder || !*folder) return {};
  std::uint64_t digest = 14695981039346656037ull;  // FNV-1a
  for (const auto& [name, content] : tree_of(tree))
    for (const std::string& part : {name, content})
      for (char c : part + '\0') digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char name[64];
  std::snprintf(name, sizeof name, "tool%d-%016llx.zip", static_cast<int>(tool), static_cast<unsigned long long>(digest));
  return fs::path(folder) / name;
}

inline bool make_archive_with(ArchiveTool tool, const fs::path& tree, const fs::path& archive) {
  const fs::path fixture = archive_fixture(tool, tree);
#ifdef _WIN32
  if (fixture.empty() || !fs::exists(fixture)) {
    ADD_FAILURE() << "no archive fixture " << fixture << ": run the native tests with VIROVUDIZED_ARCHIVE_FIXTURES first";
    return false;
  }
  fs::copy_file(fixture, archive, fs::copy_options::overwrite_existing);
  return true;
#else
  if (!run_archive_tool(tool, tree, archive)) return false;
  if (!fixture.empty()) {
    fs::create_directories(fixture.parent_path());
    fs::copy_file(archive, fixture, fs::copy_options::overwrite_existing);
  }
  return true;
#endif
}

}  // namespace testsupport
