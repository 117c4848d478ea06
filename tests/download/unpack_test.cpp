#include "download/unpack.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "log/testing.hpp"
#include "zip/zip_builder.hpp"
#include "support/os_error.hpp"

namespace {

using namespace testsupport;
using Tree = std::map<std::string, std::string>;

// The download as the client update leaves it: written, positioned at its end.
tempfs::File download_of(const std::string& bytes) {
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
    tempfs::File download = download_of(bytes);
    auto folder = virovudized::unpack_client(download);
    if (!folder) return std::unexpected(folder.error().message());
    EXPECT_EQ(folder->path().parent_path(), temporary_folder());
    return tree_of(folder->path());
  }

  ScratchFolder scratch_;
  bool created_ = fs::create_directories(scratch_.path() / "tmp");
  TemporaryFolderOverride tmpdir_{temporary_folder()};
};

TEST_F(Unpacking, RealClientPackGivesItsTreeAndTheFolderGoesWithTheHandle) {
  const fs::path tree = scratch_.path() / "tree";
  write_file(tree / "zozevozezad-client" / "start.sh", "#!/bin/sh\n");
  write_file(tree / "zozevozezad-client" / "mods" / "a.jar", varied_content(300'000, 7));
  fs::create_directories(tree / "zozevozezad-client" / "saves");
  for (auto tool : {ArchiveTool::ZipDeflate, ArchiveTool::PythonBzip2}) {
    const fs::path archive = scratch_.path() / "pack.zip";
    fs::remove(archive);
    ASSERT_TRUE(make_archive_with(tool, tree, archive));
    tempfs::File download = download_of(read_file(archive));
    logging::testing::CapturedLines log;
    auto folder = virovudized::unpack_client(download);
    ASSERT_TRUE(folder.has_value()) << folder.error().message();
    EXPECT_THAT(folder->path().filename().string(), testing::MatchesRegex("\\.tmp\\w\\w\\w\\w\\w\\w"));
    Tree expected = tree_of(tree);
    if (tool == ArchiveTool::PythonBzip2) expected.erase("zozevozezad-client/saves/");  // zipfile writes no folder entries
    EXPECT_EQ(tree_of(folder->path()), expected);
    EXPECT_EQ(log.lines(), (std::vector<logging::testing::Line>{
                               {logging::Level::Info, "virovudized::download", "Unpacking client"}}));
  }
  EXPECT_TRUE(is_empty_folder(temporary_folder()));
}

TEST_F(Unpacking, NamesMakeFoldersAndLaterEntriesReplaceEarlierOnes) {
  EXPECT_EQ(unpack(build_zip({})), Tree{});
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
}

TEST_F(Unpacking, NameThatLeavesTheFolderFailsTheWholeUnpacking) {
  const std::vector<std::string> names = {"../evil.txt", "a/../../evil.txt", "a\\..\\..\\evil.txt", "/evil.txt", "\\evil.txt",
                                 "//share/evil.txt", "C:/evil.txt", "c:evil.txt", std::string("ok\0/evil.txt", 12)};
  for (const auto& name : names) {
    const auto result = unpack(build_zip({{.name = "first/good.txt", .content = "written before"},
                                          {.name = name, .content = "evil"}}));
    EXPECT_EQ(result, std::unexpected(std::string("Failed zip operation: invalid Zip archive"))) << name;
    EXPECT_TRUE(is_empty_folder(temporary_folder())) << name;
    EXPECT_FALSE(fs::exists(scratch_.path() / "evil.txt"));
    EXPECT_FALSE(fs::exists("/evil.txt"));
  }
}

TEST_F(Unpacking, ArchiveFailuresAreZipErrorsAndLeaveNoFolder) {
  FixtureLayout layout;
  std::string damaged = build_zip({{.name = "a.txt", .content = "ok"}, {.name = "b.txt", .content = std::string(500, 'b')}}, &layout);
  damaged[layout.data_offsets[1] + 10] = 'X';
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<html>404</html>", "Failed zip operation: invalid Zip archive"},
      {damaged, "Failed zip operation: Invalid checksum"},
      {build_zip({{.name = "a.txt", .content = "x", .flags = 1}}), "Failed zip operation: unsupported Zip archive"},
      {build_zip({{.name = "a.txt", .content = "x", .method = 14}}), "Failed zip operation: unsupported Zip archive"},
      {build_zip({{.name = "a", .content = "file"}, {.name = "a/b.txt", .content = "x"}}),
       "Failed zip operation: " + os_error_text(os_codes.not_a_folder, "Not a directory (os error 20)")},
  };
  for (const auto& [bytes, expected] : cases) {
    logging::testing::CapturedLines log;
    EXPECT_EQ(unpack(bytes), std::unexpected(expected));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Unpacking client"});
    EXPECT_TRUE(is_empty_folder(temporary_folder()));
  }
}

TEST_F(Unpacking, MissingTemporaryFolderIsAFileError) {
  tempfs::File download = download_of(build_zip({{.name = "a.txt", .content = "x"}}));
  TemporaryFolderOverride missing(scratch_.path() / "missing");
  auto folder = virovudized::unpack_client(download);
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().message(),
            "Failed IO operation: " + os_error_text(os_codes.path_not_found, "No such file or directory (os error 2)"));
}

}  // namespace
