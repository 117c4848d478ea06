/*
 * Exercises fscopy's copying, placing (moving where it can), listing and removal of files and
 * folders on real disk under a scratch folder. The CopyFacility fixture builds a small source tree
 * named "client" and an empty destination "into". Each test compares tree_of snapshots, maps from
 * relative path to content with folders keyed by a trailing "/", against expected trees. Folder
 * operations take the fixture's Runtime, whose workers handle files in parallel. Tests that need
 * POSIX permissions, symbolic links or a tmpfs mount are built only off Windows, and the tmpfs
 * ones skip when mounting is refused.
 */
#include "fscopy/fscopy.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "platform/text.hpp"
#include "runtime/runtime.hpp"
#include "support/scratch.hpp"
#include "support/os_error.hpp"
#include "support/tmpfs_mount.hpp"

namespace {

using namespace testsupport;
using Tree = std::map<std::string, std::string>;

// Turns a result into one comparable string, "no error" for success, so each EXPECT_EQ shows the
// facility's own message when it fails.
std::string failure_of(const std::expected<void, fscopy::Error>& result) { return result ? "no error" : result.error().message(); }

class CopyFacility : public testing::Test {
 protected:
  // The files are written through nested paths, so write_file makes their parent folders; "empty"
  // holds no file and has to be made on its own.
  void SetUp() override {
    write_file(source() / "top.txt", "top");
    write_file(source() / "sub" / "inner.txt", "inner");
    write_file(source() / "sub" / "deeper" / "deep.txt", "deep");
    fs::create_directories(source() / "empty");
    fs::create_directories(destination());
  }
  fs::path source() const { return scratch_.path() / "client"; }
  fs::path destination() const { return scratch_.path() / "into"; }
  fs::path path(const char* name) const { return scratch_.path() / name; }
  // Must match what SetUp writes: folders appear as keys ending in "/" with empty content, as
  // tree_of reports them.
  const Tree source_tree{{"top.txt", "top"}, {"sub/", ""}, {"sub/inner.txt", "inner"}, {"sub/deeper/", ""},
                         {"sub/deeper/deep.txt", "deep"}, {"empty/", ""}};
  // Declared before runtime_, so it is destroyed after it and the scratch folder outlives the
  // runtime's workers.
  ScratchFolder scratch_;
  runtime::Runtime runtime_;  // whose workers take part in copying and placing many files
};

// copy_folder creates the source folder under its own name, "client", inside the destination and
// leaves the source unchanged.
TEST_F(CopyFacility, FolderCopyCreatesTheFolderWithItsWholeTreeUnderTheDestination) {
  ASSERT_EQ(failure_of(fscopy::copy_folder(source(), destination(), {}, runtime_)), "no error");
  EXPECT_EQ(tree_of(destination() / "client"), source_tree);
  EXPECT_EQ(tree_of(source()), source_tree);
}

// With default options one file already present fails the whole copy, keeps its content and is
// named by its full quoted path; the rerun with overwrite then completes the tree.
TEST_F(CopyFacility, FolderCopyStopsAtAnExistingFileUnlessToldToOverwrite) {
  write_file(destination() / "client" / "top.txt", "old");
  EXPECT_EQ(failure_of(fscopy::copy_folder(source(), destination(), {}, runtime_)),
            "Path \"" + (destination() / "client" / "top.txt").string() + "\" is exist");
  EXPECT_EQ(read_file(destination() / "client" / "top.txt"), "old");
  EXPECT_EQ(failure_of(fscopy::copy_folder(source(), destination(), {.overwrite = true}, runtime_)), "no error");
  EXPECT_EQ(tree_of(destination() / "client"), source_tree);
}

// Names with a blank and letters beyond ASCII, as players' mods have them.
std::string folder_name(int i) { return "mod é " + std::to_string(i); }
std::string file_name(int i) { return "fichier ü " + std::to_string(i); }
// The relative path of a numbered file inside a numbered folder, used both to write files and to
// name a shared entry.
fs::path file_path(int folder, int file) { return utf8_path(folder_name(folder)) / utf8_path(file_name(file)); }

// More files than one worker takes at a time, in folders of their own and side by side.
Tree many_files() {
  Tree tree;
  // Files whose number divides by 3 sit at the top, 234 of them; the other 466 go to folder i % 7,
  // so 1 and 8 both land in folder 1.
  for (int i = 0; i < 700; ++i) tree[(i % 3 == 0 ? "" : folder_name(i % 7) + "/") + file_name(i)] = std::to_string(i);
  // Each of the 7 folders needs its own "/" key because tree_of lists folders as entries.
  for (int folder = 0; folder < 7; ++folder) tree[folder_name(folder) + "/"] = "";
  return tree;
}

TEST_F(CopyFacility, ManyFilesAreEachCopiedOrPlacedOnceAndTheFirstFailureInListingOrderIsReported) {
  const Tree tree = many_files();
  const fs::path many = path("many");
  make_tree(many, tree);
  ASSERT_EQ(failure_of(fscopy::copy_folder(many, destination(), {}, runtime_)), "no error");
  EXPECT_EQ(tree_of(destination() / "many"), tree);
  fs::remove_all(destination() / "many");
  // Shared names are relative paths as the system writes them.
  const std::set<std::string> shared{file_name(0), platform::utf8_of(file_path(1, 1))};
  ASSERT_EQ(failure_of(fscopy::copy_folder(many, destination(), {}, runtime_, shared)), "no error");
  EXPECT_EQ(tree_of(destination() / "many"), tree);
  // A write through a shared name shows at the source; through a copy it does not.
  write_file(destination() / "many" / file_path(1, 1), "through");
  write_file(destination() / "many" / file_path(2, 2), "apart");
  EXPECT_EQ(read_file(many / file_path(1, 1)), "through");
  EXPECT_EQ(read_file(many / file_path(2, 2)), "2");
  // Restores the content many_files gives file 1, so the later copy and place still compare
  // against the same tree.
  write_file(many / file_path(1, 1), "1");

  // Files already at the destination, early and late in the listing: the earliest is named.
  fs::remove_all(destination() / "many");
  // Depth 0 lists the whole tree; the order of files is the listing order by which the first
  // failure is chosen.
  const auto listed = fscopy::folder_content(many, 0, false);
  ASSERT_TRUE(listed.has_value());
  const std::vector<fscopy::ListedFile>& files = listed->files;
  // Files at listing index 200, the middle and the last already exist at the destination; workers
  // may reach a later one first, yet the error must name index 200, the earliest.
  for (std::size_t index : {files.size() - 1, files.size() / 2, std::size_t{200}}) write_file(destination() / "many" / files[index].path, "old");
  EXPECT_EQ(failure_of(fscopy::copy_folder(many, destination(), {}, runtime_)),
            "Path \"" + platform::utf8_of(destination() / "many" / files[200].path) + "\" is exist");

  fs::remove_all(destination() / "many");
  // Placing with overwrite has to merge into an existing folder and replace an old file, ending
  // with exactly the source tree.
  make_tree(destination() / "many", {{folder_name(3) + "/", ""}, {folder_name(5) + "/" + file_name(5), "old"}});
  ASSERT_EQ(failure_of(fscopy::place_folder(many, destination(), {.overwrite = true}, runtime_)), "no error");
  EXPECT_EQ(tree_of(destination() / "many"), tree);
}

// An existing target stops copy_file and keeps its content; with overwrite, a 2-byte buffer,
// smaller than the 3-byte content, still yields the whole file.
TEST_F(CopyFacility, FileCopyHonoursOverwrite) {
  const fs::path target = destination() / "top.txt";
  write_file(target, "old");
  EXPECT_EQ(failure_of(fscopy::copy_file(source() / "top.txt", target, {})), "Path \"" + target.string() + "\" is exist");
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(failure_of(fscopy::copy_file(source() / "top.txt", target, {.overwrite = true, .buffer_size = 2})), "no error");
  EXPECT_EQ(read_file(target), "top");
}

#ifndef _WIN32
// POSIX permission bits and a tmpfs mount: Windows keeps only a read-only attribute.
TEST_F(CopyFacility, ReplacingAFileWritesItAnewWithItsOldPermissions) {
  // A second name of the old content (as a backup may keep it) must still read the old content;
  // placing from another file system copies beside the destination and leaves no temporary file.
  TmpfsMount other(path("other"));
  // Mounting usually needs privileges, so the test skips instead of failing where it is refused.
  if (!other.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  struct Case {
    const char* name;
    std::function<std::expected<void, fscopy::Error>(const fs::path&, const fs::path&, const fscopy::CopyOptions&)> transfer;
    fs::path from;
  };
  // The first two sources sit on the same file system as the target, the third on the tmpfs. In
  // every case the target must keep its 0750 bits while the hard link "kept" still reads the old
  // content, so the target is replaced by a new file rather than rewritten in place.
  const std::vector<Case> cases = {
      {"copy", fscopy::copy_file, source() / "top.txt"},
      {"place", fscopy::place_file, source() / "top.txt"},
      {"place from another file system", fscopy::place_file, other.path() / "top.txt"},
  };
  for (const auto& c : cases) {
    fs::remove_all(destination());
    const fs::path target = destination() / "top.txt";
    write_file(target, "old content");
    fs::permissions(target, fs::perms(0750));
    // create_hard_link fails on an existing name, so the link from the previous round is removed
    // first.
    fs::remove(path("kept"));
    fs::create_hard_link(target, path("kept"));
    // Placing may move the source away, so it is written again on each round.
    write_file(c.from, "top");
    ASSERT_EQ(failure_of(c.transfer(c.from, target, {.overwrite = true})), "no error") << c.name;
    EXPECT_EQ(tree_of(destination()), (Tree{{"top.txt", "top"}})) << c.name;
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0750)) << c.name;
    EXPECT_EQ(read_file(path("kept")), "old content") << c.name;
  }
}

// What cannot be renamed in is copied beside each destination file and renamed over it, by
// several workers at once: every file arrives whole and no temporary file is left.
TEST_F(CopyFacility, ManyFilesPlacedFromAnotherFileSystemEachArriveWhole) {
  TmpfsMount other(path("other"));
  if (!other.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  const Tree tree = many_files();
  make_tree(other.path() / "many", tree);
  Tree old;
  // Each file starts with different old content at the destination, so any file left unreplaced or
  // torn shows as a mismatch.
  for (const auto& [name, content] : tree) old[name] = content.empty() ? "" : "old " + content;
  make_tree(destination() / "many", old);
  ASSERT_EQ(failure_of(fscopy::place_folder(other.path() / "many", destination(), {.overwrite = true}, runtime_)), "no error");
  EXPECT_EQ(tree_of(destination() / "many"), tree);
}

// The temporary name beside the destination stays within the name limit.
TEST_F(CopyFacility, AFileWhoseNameIsNearTheLimitIsPlacedFromAnotherFileSystem) {
  TmpfsMount other(path("other"));
  if (!other.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
  // 246 letters plus ".jar" make a 250-byte name, 5 short of the 255-byte limit of common Linux
  // file systems, so a temporary name built from it must stay within that limit.
  const std::string name = std::string(246, 'n') + ".jar";
  write_file(other.path() / name, "new");
  write_file(destination() / name, "old");
  ASSERT_EQ(failure_of(fscopy::place_file(other.path() / name, destination() / name, {.overwrite = true})), "no error");
  EXPECT_EQ(tree_of(destination()), (Tree{{name, "new"}}));
}

// A source whose folder is a link to a folder elsewhere: placing never takes files out of what
// the link leads to.
TEST_F(CopyFacility, PlacingDoesNotEnterALinkedFolder) {
  write_file(path("elsewhere") / "world.dat", "progress");
  // A link inside the source tree leading outside it; without enter_linked_folders, place_folder
  // refuses it as not a file and world.dat must stay where it is.
  fs::create_directory_symlink(path("elsewhere"), source() / "sub" / "saves");
  write_file(destination() / "client" / "sub" / "inner.txt", "old");
  EXPECT_EQ(failure_of(fscopy::place_folder(source(), destination(), {.overwrite = true}, runtime_)),
            "Path \"" + (source() / "sub" / "saves").string() + "\" is not a file!");
  EXPECT_EQ(tree_of(path("elsewhere")), (Tree{{"world.dat", "progress"}}));
}
#endif

// Each round places a fresh copy of the source, because placing may take files out of what it
// places from, and the fixture's source must stay whole for the next round.
TEST_F(CopyFacility, PlacingMovesWhatItCanAndLeavesTheTreeACopyWouldLeave) {
  // Destination absent, or partly there with a file to replace and one of its own to keep.
  struct Case {
    Tree before;
    Tree after;
  };
  // Placing over a destination that holds its own file: the source's inner.txt replaces "old" and
  // own.txt stays.
  Tree merged = source_tree;
  merged["sub/own.txt"] = "own";
  const std::vector<Case> cases = {
      {{}, source_tree},
      {{{"sub/inner.txt", "old"}, {"sub/own.txt", "own"}}, merged},
  };
  for (const auto& c : cases) {
    fs::remove_all(destination());
    for (const auto& [name, content] : c.before) write_file(destination() / "client" / name, content);
    // Only needed when before is empty, since write_file has otherwise made the destination
    // already.
    fs::create_directories(destination());
    ScratchFolder copy;
    fs::copy(source(), copy.path() / "client", fs::copy_options::recursive);
    ASSERT_EQ(failure_of(fscopy::place_folder(copy.path() / "client", destination(), {.overwrite = true}, runtime_)), "no error");
    EXPECT_EQ(tree_of(destination() / "client"), c.after);
  }
}

#ifndef _WIN32
// Folder links: a Windows user needs a right of its own to make them.
TEST_F(CopyFacility, LinkedFoldersAreCopiedWithTheirContentUnlessTheyLeadBack) {
  write_file(path("elsewhere") / "world.dat", "progress");
  fs::create_directory_symlink(path("elsewhere"), source() / "saves");
  fs::create_directory_symlink(source() / "sub" / "deeper", source() / "shortcut");
  // With enter_linked_folders both links become real folders holding what they lead to: saves from
  // outside the source, shortcut from inside it.
  Tree expected = source_tree;
  expected["saves/"] = "";
  expected["saves/world.dat"] = "progress";
  expected["shortcut/"] = "";
  expected["shortcut/deep.txt"] = "deep";
  ASSERT_EQ(failure_of(fscopy::copy_folder(source(), destination(), {.enter_linked_folders = true}, runtime_)), "no error");
  EXPECT_EQ(tree_of(destination() / "client"), expected);
  EXPECT_FALSE(fs::is_symlink(destination() / "client" / "saves"));

  // The loop link leads back to the source, to a folder inside it or to the scratch folder above
  // it; following it would never end, so the copy must stop with the ELOOP text.
  for (const fs::path& back : {source(), source() / "sub", scratch_.path()}) {
    fs::remove_all(destination());
    fs::create_directories(destination());
    fs::create_directory_symlink(back, source() / "sub" / "deeper" / "loop");
    EXPECT_EQ(failure_of(fscopy::copy_folder(source(), destination(), {.enter_linked_folders = true}, runtime_)),
              "Too many levels of symbolic links (os error 40)")
        << back;
    fs::remove(source() / "sub" / "deeper" / "loop");
  }
}
#endif

TEST_F(CopyFacility, SourceChecksGiveTheFacilityMessages) {
  const fs::path missing = path("missing");
  const fs::path file = source() / "top.txt";
  // The byte 0xFF is not valid UTF-8, so on POSIX this name is not text and the message cannot
  // quote the path.
  const fs::path unnamed = path("missing\xFF");
  const std::string quoted_missing = "\"" + missing.string() + "\"";
  const std::string quoted_file = "\"" + file.string() + "\"";
  // The root has no name of its own to create under the destination and is refused. A destination
  // whose parent is missing gives the plain OS text.
  const std::vector<std::pair<std::expected<void, fscopy::Error>, std::string>> cases = {
      {fscopy::copy_folder(missing, destination(), {}, runtime_), "Path " + quoted_missing + " does not exist or you don't have access!"},
      {fscopy::copy_folder(unnamed, destination(), {}, runtime_), "Path does not exist Or you don't have access!"},
      {fscopy::copy_folder(file, destination(), {}, runtime_), "Path " + quoted_file + " is not a directory!"},
      {fscopy::copy_folder("/", destination(), {}, runtime_), "Invalid folder from"},
      {fscopy::copy_file(missing, destination() / "x", {}), "Path " + quoted_missing + " does not exist or you don't have access!"},
      {fscopy::copy_file(unnamed, destination() / "x", {}), "Path does not exist or you don't have access!"},
      {fscopy::copy_file(source(), destination() / "x", {}), "Path \"" + source().string() + "\" is not a file!"},
      {fscopy::copy_folder(source(), path("missing") / "deeper", {}, runtime_),
       os_error_text(os_codes.path_not_found, "No such file or directory (os error 2)")},
  };
  for (const auto& [result, expected] : cases) {
    // A Windows name is UTF-16 text: the byte that makes `unnamed` no text there is a character.
    if (windows && expected.starts_with("Path does not exist")) continue;
    EXPECT_EQ(failure_of(result), expected);
  }
}

// The whole source is listed before anything is copied; one name that is not UTF-8 fails the
// listing, so nothing is created at the destination.
TEST_F(CopyFacility, AListedNameThatIsNotTextEndsTheCopy) {
  if (windows) GTEST_SKIP() << "a Windows file name is UTF-16 text: it cannot hold bytes that are not UTF-8";
  write_file(source() / "sub" / "bad\xFF.txt", "x");
  EXPECT_EQ(failure_of(fscopy::copy_folder(source(), destination(), {}, runtime_)), "Invalid path");
  EXPECT_FALSE(fs::exists(destination() / "client"));  // listed in full before anything is copied
}

// Depth 1 gives only direct children, in no fixed order, hence the sort; depth 0 gives 3 folders
// (empty, sub, sub/deeper) and 3 files. A file as root yields empty lists, a missing path the OS
// not-found text.
TEST_F(CopyFacility, FolderContentListsFoldersThenFilesToTheGivenDepth) {
  auto top = fscopy::folder_content(source(), 1, false);
  ASSERT_TRUE(top.has_value());
  std::sort(top->folders.begin(), top->folders.end());
  EXPECT_EQ(top->folders, (std::vector<fs::path>{"empty", "sub"}));
  EXPECT_EQ(top->files, (std::vector<fscopy::ListedFile>{{"top.txt", fs::file_type::regular}}));

  auto whole = fscopy::folder_content(source(), 0, false);
  ASSERT_TRUE(whole.has_value());
  EXPECT_EQ(whole->folders.size(), 3u);
  EXPECT_EQ(whole->files.size(), 3u);

  auto of_file = fscopy::folder_content(source() / "top.txt", 1, false);
  ASSERT_TRUE(of_file.has_value());
  EXPECT_TRUE(of_file->folders.empty() && of_file->files.empty());
  EXPECT_EQ(fscopy::folder_content(path("missing"), 1, false).error().message(),
            os_error_text(os_codes.not_found, "No such file or directory (os error 2)"));
}

// "gone" never existed and is skipped without error; sub goes with its whole tree, leaving only
// "empty".
TEST_F(CopyFacility, RemovalTakesFoldersAndFilesAndSkipsWhatIsGone) {
  const std::vector<fs::path> items = {source() / "sub", source() / "top.txt", source() / "gone"};
  ASSERT_EQ(failure_of(fscopy::remove_items(items)), "no error");
  EXPECT_EQ(tree_of(source()), (Tree{{"empty/", ""}}));
}

// A file put where a folder is fails with the reason of the rename that was refused.
TEST_F(CopyFacility, AFileMovedOverAFolderNamesTheFolder) {
  const fs::path folder = destination() / "scripts";
  write_file(folder / "run.sh", "run");
  write_file(path("scripts"), "a file now");
  const std::string reason = windows ? "Is a directory" : "Is a directory (os error 21)";
  EXPECT_EQ(failure_of(fscopy::place_file(path("scripts"), folder, {.overwrite = true})),
            "Path \"" + folder.string() + "\" cannot be replaced: " + reason);
  EXPECT_EQ(read_file(folder / "run.sh"), "run");
  EXPECT_EQ(tree_of(destination()), (Tree{{"scripts/", ""}, {"scripts/run.sh", "run"}}));
}

TEST_F(CopyFacility, AFailedCopyNamesTheFileWithTheSystemsText) {
  if (windows) GTEST_SKIP() << "no device that is always full; the Windows tests hold files open instead";
  // Through a link, as a client file may be one, to a device that takes no data.
  fs::create_symlink("/dev/full", destination() / "top.txt");
  EXPECT_EQ(failure_of(fscopy::copy_file(source() / "top.txt", destination() / "top.txt", {.overwrite = true})),
            "Path \"" + (destination() / "top.txt").string() + "\" cannot be written: No space left on device (os error 28)");
}

// from_io keeps the OS text for not found, access denied, already exists and interrupted, and a
// custom error keeps its own text; other kinds such as a full disk or a device error get one
// generic message.
TEST(CopyFacilityIoErrors, KeepTheTextOfTheNamedKindsOnly) {
  using platform::IoError;
  const std::vector<std::pair<IoError, std::string>> cases = {
      {IoError::from_os(os_codes.not_found), os_error_text(os_codes.not_found, "No such file or directory (os error 2)")},
      {IoError::from_os(os_codes.access_denied),
       os_error_text(os_codes.access_denied, "Permission denied (os error 13)")},
      {IoError::from_os(os_codes.already_exists), os_error_text(os_codes.already_exists, "File exists (os error 17)")},
      {IoError::from_os(os_codes.interrupted),
       os_error_text(os_codes.interrupted, "Interrupted system call (os error 4)")},
      {IoError::custom(platform::IoKind::Other, "own text"), "own text"},
      {IoError::from_os(os_codes.storage_full), "Io error. Look inside err_kind for more details."},
      {IoError::from_os(os_codes.device_error), "Io error. Look inside err_kind for more details."},
  };
  for (const auto& [io, expected] : cases) EXPECT_EQ(fscopy::Error::from_io(io).message(), expected);
}

}  // namespace
