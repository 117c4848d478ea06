/*
 * Tests virovudized::unpack_client, which takes a written download file and the runtime and
 * returns either a temporary folder handle or an error whose message the tests compare. The
 * Unpacking fixture sends the temporary folder to scratch_/tmp. It unpacks archives built by
 * build_zip or by real archivers and turns each result into a map from relative path to content.
 * In that map a folder is a key ending in a slash with empty content, and the run file is removed.
 * After each failure, and after each handle is dropped, the tests check that scratch_/tmp is empty
 * again.
 */
#include "download/unpack.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <new>

#include "allocation_failure.hpp"
#include "log/testing.hpp"
#include "runtime/runtime.hpp"
#include "support/os_error.hpp"
#include "support/zip_builder.hpp"

namespace {

using namespace testsupport;
using Tree = std::map<std::string, std::string>;

// The download as the client update leaves it: written, positioned at its end.
tempfs::File download_of(const std::string& bytes) {
  // EXPECT_TRUE is used rather than ASSERT_TRUE, because gtest's fatal assertions need a function
  // that returns void.
  auto file = tempfs::anonymous_file();
  EXPECT_TRUE(file.has_value());
  EXPECT_TRUE(file->write_all(std::as_bytes(std::span(bytes.data(), bytes.size()))).has_value());
  return std::move(*file);
}

class Unpacking : public testing::Test {
 protected:
  fs::path temporary_folder() const { return scratch_.path() / "tmp"; }
  // Unpacks and gives the tree of the unpacked folder, or the error's message.
  std::expected<Tree, std::string> unpack(const std::string& bytes) {
    // The download lives only for this call; unpack_client is given the file positioned at its
    // end.
    tempfs::File download = download_of(bytes);
    auto folder = virovudized::unpack_client(download, runtime_);
    if (!folder) return std::unexpected(folder.error().message());
    // Every successful unpack must create its folder directly inside the overridden temporary
    // folder.
    EXPECT_EQ(folder->path().parent_path(), temporary_folder());
    // The tree is read while the folder handle still exists; when the handle is destroyed at
    // return, the folder goes with it, as RealClientPack checks.
    return unpacked_tree(*folder);
  }

  // The tree of an unpacked folder, without the file that names the run owning it.
  static Tree unpacked_tree(const tempfs::Folder& folder) {
    Tree tree = tree_of(folder.path());
    // Erasing the run file both checks that exactly one exists and keeps it out of comparisons
    // with archive contents.
    EXPECT_EQ(tree.erase(std::string(tempfs::run_file_name)), 1u);
    return tree;
  }

  runtime::Runtime runtime_;  // whose workers write the files
  ScratchFolder scratch_;
  // Members are initialized in declaration order, so this runs after scratch_ exists and before
  // tmpdir_ points the temporary folder here.
  bool created_ = fs::create_directories(scratch_.path() / "tmp");
  // Lasts as long as the fixture, so every unpack_client call in a test creates its folder under
  // scratch_/tmp.
  TemporaryFolderOverride tmpdir_{temporary_folder()};
};

// Runs the same check once for each archiver tool, so archives from real tools are unpacked as
// well as built ones.
class RealClientPack : public Unpacking, public testing::WithParamInterface<ArchiveTool> {};

TEST_P(RealClientPack, GivesItsTreeAndTheFolderGoesWithTheHandle) {
  if (!tool_available(GetParam())) GTEST_SKIP() << "the archiver is not installed";
  const fs::path tree = scratch_.path() / "tree";
  write_file(tree / "zozevozezad-client" / "start.sh", "#!/bin/sh\n");
  write_file(tree / "zozevozezad-client" / "mods" / "a.jar", varied_content(300'000, 7));
  write_file(tree / "zozevozezad-client" / "mods" / "b.jar", varied_content(1'000'000, 8));
  // Forty config files, with sizes 0, 997, 1994 and so on up to 39 × 997 = 38883 bytes, each made
  // with its own seed.
  for (unsigned i = 0; i < 40; ++i) write_file(tree / "zozevozezad-client" / "config" / ("c" + std::to_string(i)), varied_content(i * 997, i));
  // An empty folder, which only some tools record as an entry of its own.
  fs::create_directories(tree / "zozevozezad-client" / "saves");
  const fs::path archive = scratch_.path() / "pack.zip";
  ASSERT_TRUE(make_archive_with(GetParam(), tree, archive));
  {
    tempfs::File download = download_of(read_file(archive));
    logging::testing::CapturedLines log;
    auto folder = virovudized::unpack_client(download, runtime_);
    ASSERT_TRUE(folder.has_value()) << folder.error().message();
    // Folder names are .tmp followed by exactly six word characters.
    EXPECT_THAT(folder->path().filename().string(), testing::MatchesRegex("\\.tmp\\w\\w\\w\\w\\w\\w"));
    Tree expected = tree_of(tree);
    // A tool that writes no folder entries cannot carry the empty saves folder, so it is left out
    // of the expected tree.
    if (!writes_folder_entries(GetParam())) expected.erase("zozevozezad-client/saves/");
    EXPECT_EQ(unpacked_tree(*folder), expected);
    // A successful unpack logs exactly one line.
    EXPECT_EQ(log.lines(), (std::vector<logging::testing::Line>{
                               {logging::Level::Info, "virovudized::download", "Unpacking client"}}));
  }
  EXPECT_TRUE(is_empty_folder(temporary_folder()));
}

// Each instance of the suite is named after its tool.
INSTANTIATE_TEST_SUITE_P(Tools, RealClientPack, testing::ValuesIn(all_archive_tools),
                         [](const auto& tool) { return archive_tool_name(tool.param); });

TEST_F(Unpacking, NamesMakeFoldersAndLaterEntriesReplaceEarlierOnes) {
  // An archive with no entries gives an empty tree, not an error.
  EXPECT_EQ(unpack(build_zip({})), Tree{});
  // Parent folders are made for nested names and a repeated folder entry is harmless. A .. that
  // stays inside resolves (a/../c.txt becomes c.txt), ./ is dropped, and the later d.txt replaces
  // the earlier one.
  EXPECT_EQ(unpack(build_zip({
                {.name = "x/y/z.txt", .content = "z"},
                {.name = "a/"},
                {.name = "a/"},
                {.name = "a/b.txt", .content = "b", .method = 8},
                {.name = "a/../c.txt", .content = "c"},
                {.name = "./d.txt", .content = "first"},
                {.name = "d.txt", .content = "second"},
            })),
            (Tree{{"x/", ""}, {"x/y/", ""}, {"x/y/z.txt", "z"}, {"a/", ""}, {"a/b.txt", "b"}, {"c.txt", "c"}, {"d.txt", "second"}}));
  const std::string last = varied_content(700'000, 3);
  const std::string summer = varied_content(3'000'000, 4);  // a batch of its own, written beside the next
  // Three dup.bin entries with different methods and sizes, where only the last may remain, and
  // two names that differ only in ASCII case.
  const auto cased = unpack(build_zip({
                {.name = "dup.bin", .content = varied_content(900'000, 1), .method = 8},
                {.name = "Big.bin", .content = "upper"},
                {.name = "dup.bin", .content = varied_content(800'000, 2), .method = 12},
                {.name = "big.bin", .content = "lower"},
                {.name = "dup.bin", .content = last},
            }));
  // Nothing else written twice, so that only the letter case beyond ASCII can send it in order.
  const auto summer_cased = unpack(build_zip({
                {.name = "mods/\xC3\x89t\xC3\xA9.jar", .content = summer, .method = 8, .flags = 0x800},  // Été.jar, UTF-8
                {.name = "mods/a.jar", .content = "a"},
                {.name = "MODS/\xC3\xA9t\xC3\xA9.jar", .content = "small", .flags = 0x800},            // été.jar
            }));
#ifdef _WIN32
  // One name on this file system for each pair of spellings: the later entry's content stays whole.
  ASSERT_TRUE(cased.has_value()) << cased.error();
  // Big.bin and big.bin are one file here, so two files remain.
  EXPECT_EQ(cased->size(), 2u);
  EXPECT_EQ(cased->at("dup.bin"), last);
  // Whichever spelling the file system kept sorts before dup.bin, so begin() finds it; its content
  // must be that of the later entry.
  EXPECT_EQ(cased->begin()->second, "lower");
  // The folder and the file keep the first entry's spelling, while the content is the later
  // entry's small one.
  EXPECT_EQ(summer_cased, (Tree{{"mods/", ""}, {"mods/\xC3\x89t\xC3\xA9.jar", "small"}, {"mods/a.jar", "a"}}));
#else
  // Where case matters, each spelling stays a separate file or folder with its own content.
  EXPECT_EQ(cased, (Tree{{"Big.bin", "upper"}, {"big.bin", "lower"}, {"dup.bin", last}}));
  EXPECT_EQ(summer_cased, (Tree{{"MODS/", ""}, {"MODS/\xC3\xA9t\xC3\xA9.jar", "small"}, {"mods/", ""},
                                {"mods/\xC3\x89t\xC3\xA9.jar", summer}, {"mods/a.jar", "a"}}));
#endif
}

// Covers methods 0, 8 and 12 at sizes around the write buffer, each in two folders, to check the
// content byte for byte.
TEST_F(Unpacking, EntriesOfEveryMethodAndSizeUnpackByteForByte) {
  std::vector<FixtureEntry> entries;
  Tree expected;
  unsigned seed = 0;
  for (const char* folder : {"one", "two"}) {
    entries.push_back({.name = std::string(folder) + "/"});
    expected[std::string(folder) + "/"] = "";
    for (const std::uint16_t method : std::initializer_list<std::uint16_t>{0, 8, 12}) {
      // Around the write buffer's size and several times it.
      for (const std::size_t size : std::initializer_list<std::size_t>{0, 1, 4095, 131'071, 131'072, 131'073, 262'145, 1'048'579}) {
        const std::string name = std::string(folder) + "/m" + std::to_string(method) + "/" + std::to_string(size);
        // Incrementing seed gives every entry different content, so content written to the wrong
        // entry would show.
        entries.push_back({.name = name, .content = varied_content(size, ++seed), .method = method});
        expected[name] = entries.back().content;
        // Each method folder is expected even though no entry names it, because unpacking creates
        // parent folders.
        expected[std::string(folder) + "/m" + std::to_string(method) + "/"] = "";
      }
    }
  }
  EXPECT_EQ(unpack(build_zip(entries)), expected);
}

// Entries are unpacked in parallel, yet the error reported must be that of the earliest failing
// entry in the directory, even when a later entry fails sooner.
TEST_F(Unpacking, WhenSeveralEntriesFailTheEarliestInTheDirectoryIsReported) {
  // Damaged near its end, so that it fails only after most of it is written.
  const std::string big = varied_content(8 << 20, 9);
  std::string big_damaged = big;
  // Flipping the low bit of the byte 10 from the end keeps the size the same but breaks the
  // checksum, which is found only after about 8 MiB (8 << 20 = 8,388,608 bytes) are written.
  big_damaged[big.size() - 10] ^= 1;
  std::string bzip2_damaged = bzip2_compress(varied_content(2 << 20, 10));
  // XOR with 0x55, 2000 bytes before the end, damages the compressed stream late in decompression.
  bzip2_damaged[bzip2_damaged.size() - 2000] ^= 0x55;
  const FixtureEntry late_checksum{.name = "late.bin", .content = big, .data = big_damaged};
  const FixtureEntry late_bzip2{.name = "late.bz", .content = varied_content(2 << 20, 10), .method = 12, .data = bzip2_damaged};
  // The first 0xFF byte sets deflate's block type to the reserved value, so this entry fails
  // almost at once.
  const FixtureEntry quick_deflate{.name = "quick.bin", .content = "x", .method = 8, .data = std::string("\xFF\xFF\xFF\xFF", 4)};
  std::vector<FixtureEntry> many_then_late = {{.name = "a", .content = "a"}, {.name = "b", .content = "b"}, late_checksum};
  for (int i = 0; i < 20; ++i) many_then_late.push_back({.name = "small" + std::to_string(i), .content = "s"});
  many_then_late.push_back(quick_deflate);
  // The rejected name comes last; late.bin's checksum error, which comes earlier, is still the one
  // reported.
  many_then_late.push_back({.name = "../evil.txt", .content = "evil"});
  FixtureEntry duplicate = late_checksum;
  // A damaged entry followed by a good entry of the same name: the earlier failure is reported
  // even though the later entry would replace the file.
  duplicate.name = "quick.bin";
  const std::vector<std::pair<std::vector<FixtureEntry>, std::string>> cases = {
      {many_then_late, "Invalid checksum"},
      {{late_bzip2, quick_deflate}, "bzip2: invalid data"},
      {{late_checksum, {.name = "x.bin", .content = "x", .flags = 1}}, "Invalid checksum"},
      {{duplicate, {.name = "quick.bin", .content = "good"}}, "Invalid checksum"},
      {{{.name = "a", .content = "file"}, {.name = "a/b.txt", .content = "x"}, quick_deflate},
       os_error_text(os_codes.not_a_folder, "Not a directory (os error 20)")},
  };
  for (const auto& [entries, expected] : cases) {
    const auto unpacked = unpack(build_zip(entries));
    // A tree cannot be streamed, so the message shows "unpacked" or the actual error.
    EXPECT_EQ(unpacked, std::unexpected("Failed zip operation: " + expected)) << (unpacked ? "unpacked" : unpacked.error());
    // Even after workers have written most of a large entry, nothing is left behind.
    EXPECT_TRUE(is_empty_folder(temporary_folder()));
  }
}

TEST_F(Unpacking, NameThatLeavesTheFolderFailsTheWholeUnpacking) {
  // The names climb out with .., are absolute, start with a drive or share, use backslashes as
  // separators, or stop at a NUL byte; each must be rejected.
  const std::vector<std::string> names = {"../evil.txt", "a/../../evil.txt", "a\\..\\..\\evil.txt", "/evil.txt", "\\evil.txt",
                                 "//share/evil.txt", "C:/evil.txt", "c:evil.txt", std::string("ok\0/evil.txt", 12)};
  for (const auto& name : names) {
    // A good entry comes first, so the empty-folder check shows that files already written are
    // removed when a later name is rejected.
    const auto result = unpack(build_zip({{.name = "first/good.txt", .content = "written before"},
                                          {.name = name, .content = "evil"}}));
    EXPECT_EQ(result, std::unexpected(std::string("Failed zip operation: invalid Zip archive"))) << name;
    EXPECT_TRUE(is_empty_folder(temporary_folder())) << name;
    // The rejected names must not have been written outside the folder, next to the scratch folder
    // or at the root.
    EXPECT_FALSE(fs::exists(scratch_.path() / "evil.txt"));
    EXPECT_FALSE(fs::exists("/evil.txt"));
  }
}

TEST_F(Unpacking, ArchiveFailuresAreZipErrorsAndLeaveNoFolder) {
  FixtureLayout layout;
  std::string damaged = build_zip({{.name = "a.txt", .content = "ok"}, {.name = "b.txt", .content = std::string(500, 'b')}}, &layout);
  // Changes a byte 10 bytes into b.txt's data, so its checksum no longer matches.
  damaged[layout.data_offsets[1] + 10] = 'X';
  FixtureLayout two_layout;
  const std::string two = build_zip({{.name = "a.txt", .content = std::string(500, 'a')}, {.name = "b.txt", .content = std::string(500, 'b')}},
                                    &two_layout);
  // The cases are a body that is not a zip, a checksum error, flag 1, method 14, a file where a
  // folder is needed, and the second entry's central directory fields for local offset and
  // uncompressed size set to 0 and 400.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<html>404</html>", "Failed zip operation: invalid Zip archive"},
      {damaged, "Failed zip operation: Invalid checksum"},
      {build_zip({{.name = "a.txt", .content = "x", .flags = 1}}), "Failed zip operation: unsupported Zip archive"},
      {build_zip({{.name = "a.txt", .content = "x", .method = 14}}), "Failed zip operation: unsupported Zip archive"},
      {build_zip({{.name = "a", .content = "file"}, {.name = "a/b.txt", .content = "x"}}),
       "Failed zip operation: " + os_error_text(os_codes.not_a_folder, "Not a directory (os error 20)")},
      {with_field(two, two_layout.central_offsets[1] + central_local_offset, 0, 4), "Failed zip operation: invalid Zip archive"},
      {with_field(two, two_layout.central_offsets[1] + central_uncompressed_size, 400, 4), "Failed zip operation: invalid Zip archive"},
  };
  for (const auto& [bytes, expected] : cases) {
    logging::testing::CapturedLines log;
    const auto unpacked = unpack(bytes);
    EXPECT_EQ(unpacked, std::unexpected(expected)) << (unpacked ? "unpacked" : unpacked.error());
    // A failure logs nothing beyond the opening line; the error reaches the caller instead.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Unpacking client"});
    EXPECT_TRUE(is_empty_folder(temporary_folder()));
  }
}

TEST_F(Unpacking, NameWindowsCannotHoldMakesTheArchiveInvalidThereAndUnpacksElsewhere) {
  // Names with a stream colon, reserved device names in any case with or without an extension, a
  // trailing dot or space, characters Windows forbids, a tab, and backslash separators.
  const std::vector<std::string> names = {"mods/demo.jar:evil", "mods/C:evil-mid.txt", "mods/con.txt", "mods/NUL",
                                          "mods/Com1.jar", "Lpt9/x.txt", "mods/aux", "mods/trailing.", "mods/trailing ",
                                          "mods/a|b", "mods/what?", "mods/tab\tname", "mods\\prn\\x.txt"};
  for (const auto& name : names) {
    const auto result = unpack(build_zip({{.name = "zozevozezad-client/start.sh", .content = "written before"},
                                          {.name = "zozevozezad-client/" + name, .content = "named " + name}}));
    if (testsupport::windows) {
      EXPECT_EQ(result, std::unexpected(std::string("Failed zip operation: invalid Zip archive"))) << name;
    } else {
      std::string path = "zozevozezad-client/" + name;
      // Backslashes in entry names are separators, so the expected key uses slashes.
      std::replace(path.begin(), path.end(), '\\', '/');
      ASSERT_TRUE(result.has_value()) << name << ": " << result.error();
      EXPECT_EQ(result->at(path), "named " + name);
    }
    // On success the folder handle was dropped when unpack returned, so the temporary folder is
    // empty in both branches.
    EXPECT_TRUE(is_empty_folder(temporary_folder())) << name;
  }
}

TEST_F(Unpacking, AllocationFailureAnywhereWaitsForTheWorkersAndLeavesNoFolder) {
  // MinGW's file-system calls allocate inside functions that throw nothing: a failing allocation
  // there ends the program.
  if (testsupport::windows) GTEST_SKIP() << "allocation failures end the program in MinGW's file-system calls";
  std::vector<FixtureEntry> entries;
  for (int i = 0; i < 24; ++i)
    entries.push_back({.name = "zozevozezad-client/f" + std::to_string(i % 6) + "/" + std::to_string(i),
                       .content = varied_content(150'000, static_cast<unsigned>(i)), .method = 8});
  const std::string archive = build_zip(entries);
  bool unpacked = false;
  // The countdown grows by 5 each try, moving the failing allocation further into the unpack until
  // a run finishes without reaching it.
  for (long countdown = 0; !unpacked; countdown += 5) {
    tempfs::File download = download_of(archive);
    // Armed after download_of, so the download's own allocations do not count; the counter is
    // thread_local, so only this thread's allocations count.
    fail_allocation_after(countdown);
    try {
      auto folder = virovudized::unpack_client(download, runtime_);
      // Disarmed before the assertion, whose message may allocate.
      allow_allocations();
      ASSERT_TRUE(folder.has_value()) << folder.error().message();
      unpacked = true;
    } catch (const std::bad_alloc&) {
      // Every worker has finished with the buffers and the folder before the exception leaves.
    }
    // Also reached after a bad_alloc; the check below allocates, so no failure may still be armed.
    allow_allocations();
    EXPECT_TRUE(is_empty_folder(temporary_folder())) << countdown;
  }
}

TEST_F(Unpacking, MissingTemporaryFolderIsAFileError) {
  tempfs::File download = download_of(build_zip({{.name = "a.txt", .content = "x"}}));
  // An override to a folder that is never created, in effect while this object lives.
  TemporaryFolderOverride missing(scratch_.path() / "missing");
  auto folder = virovudized::unpack_client(download, runtime_);
  ASSERT_FALSE(folder.has_value());
  // Creating the folder fails first, so this is an IO error, not a zip error.
  EXPECT_EQ(folder.error().message(),
            "Failed IO operation: " + os_error_text(os_codes.path_not_found, "No such file or directory (os error 2)"));
}

}  // namespace
