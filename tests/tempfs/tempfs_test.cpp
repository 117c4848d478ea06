/*
 * Tests for tempfs: where the system temporary folder is found, anonymous files with no name in
 * that folder, named temporary folders removed with their content unless detached, removal on
 * POSIX end-request signals, and cleanup of folders left by runs that ended without releasing
 * them. Each test points the temporary folder at a fresh scratch folder through
 * TemporaryFolderOverride, so checks on what is left only look there. The POSIX tests run the code
 * under test in a forked child, a death test or a plain fork, and inspect the leftovers from the
 * parent once the child is gone.
 */
#include "tempfs/tempfs.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "platform/signals.hpp"
#include "support/os_error.hpp"
#include "support/scratch.hpp"

namespace {

using testsupport::ScratchFolder;
using testsupport::TemporaryFolderOverride;
namespace fs = std::filesystem;

// Views the characters of `text` as bytes without copying; the view is only valid while `text`'s
// storage lives.
std::span<const std::byte> bytes_of(std::string_view text) { return std::as_bytes(std::span(text.data(), text.size())); }

TEST(SystemTempFolder, IsTmpdirElseTmp) {
  ScratchFolder scratch;
#ifdef _WIN32
  // Windows takes TMP, else TEMP, and ends the folder with a separator.
  {
    TemporaryFolderOverride tmpdir(scratch.path());
    EXPECT_EQ(tempfs::system_temp_folder(), scratch.path() / "");
  }
  // With the override set to an empty value, the fallback is expected: the TEMP variable on
  // Windows.
  TemporaryFolderOverride empty("");
  EXPECT_EQ(tempfs::system_temp_folder(), fs::path(std::getenv("TEMP")) / "");
#else
  {
    TemporaryFolderOverride tmpdir(scratch.path());
    EXPECT_EQ(tempfs::system_temp_folder(), scratch.path());
  }
  // With the override set to an empty value, the fallback /tmp is expected.
  TemporaryFolderOverride empty("");
  EXPECT_EQ(tempfs::system_temp_folder(), fs::path("/tmp"));
#endif
}

TEST(AnonymousFile, ReadsBackWhatWasWrittenAndLeavesNoName) {
  ScratchFolder scratch;
  TemporaryFolderOverride tmpdir(scratch.path());
  auto file = tempfs::anonymous_file();
  ASSERT_TRUE(file.has_value()) << file.error().message();
  ASSERT_TRUE(file->write_all(bytes_of("hello ")).has_value());
  ASSERT_TRUE(file->write_all(bytes_of("world")).has_value());
  // A Windows delete-on-close file keeps its name until it is closed.
  EXPECT_EQ(testsupport::is_empty_folder(scratch.path()), !testsupport::windows);
  // The two writes append, "hello " then "world": 6 + 5 = 11 bytes.
  EXPECT_EQ(file->size().value(), 11u);

  std::string read(5, '\0');
  // Offset 6 skips "hello ", so all 5 requested bytes are "world".
  EXPECT_EQ(file->read_at(6, std::as_writable_bytes(std::span(read))).value(), 5u);
  EXPECT_EQ(read, "world");
  // Only 11 - 9 = 2 bytes lie past offset 9, so the read returns 2 rather than the 5 asked for.
  EXPECT_EQ(file->read_at(9, std::as_writable_bytes(std::span(read))).value(), 2u);  // short at the end

  ASSERT_TRUE(file->rewind().has_value());
  // After the rewind this write lands at offset 0 and replaces the 'h', so the first five bytes
  // read back as "Jello".
  ASSERT_TRUE(file->write_all(bytes_of("J")).has_value());
  EXPECT_EQ(file->read_at(0, std::as_writable_bytes(std::span(read))).value(), 5u);
  EXPECT_EQ(read, "Jello");
  // Assigning an error destroys the held file, which closes it; only then does the Windows file
  // lose its name.
  file = std::unexpected(platform::IoError::custom(platform::IoKind::Other, "closed"));
  EXPECT_TRUE(testsupport::is_empty_folder(scratch.path()));  // nothing is left once it is closed
}

TEST(AnonymousFile, MissingTemporaryFolderIsAnError) {
  ScratchFolder scratch;
  // The override names a subfolder that does not exist; creation must fail with NotFound rather
  // than make the folder.
  TemporaryFolderOverride tmpdir(scratch.path() / "missing");
  auto file = tempfs::anonymous_file();
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(file.error().kind(), platform::IoKind::NotFound);
}

TEST(TemporaryFolder, IsNewlyNamedAndRemovedWithItsContent) {
  ScratchFolder scratch;
  TemporaryFolderOverride tmpdir(scratch.path());
  fs::path kept;
  {
    auto first = tempfs::new_folder();
    auto second = tempfs::new_folder();
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_NE(first->path(), second->path());
    EXPECT_EQ(first->path().parent_path(), scratch.path());
    // Default names are ".tmp" followed by exactly six word characters, made directly in the
    // temporary folder.
    EXPECT_THAT(first->path().filename().string(), testing::MatchesRegex("\\.tmp\\w\\w\\w\\w\\w\\w"));
    testsupport::write_file(first->path() / "a" / "b.txt", "content");

    // The move hands over removal: when the scope ends, `moved` removes the folder with a/b.txt,
    // and the moved-from `first` must remove nothing.
    tempfs::Folder moved = std::move(*first);
    EXPECT_TRUE(fs::exists(moved.path() / "a" / "b.txt"));
    // Detaching returns the path and gives up removal, so this folder outlives the scope.
    kept = second->detach().value();
  }
  // Only the detached folder is left, as an empty folder entry ("name/" with no content); the
  // moved one went with its nested file.
  EXPECT_EQ(testsupport::tree_of(scratch.path()), (std::map<std::string, std::string>{{kept.filename().string() + "/", ""}}));
}

TEST(TemporaryFolder, CanBeMadeInAGivenFolderWithAGivenPrefix) {
  ScratchFolder scratch;
  fs::path made;
  {
    // The given prefix takes the place of ".tmp"; six word characters still follow it.
    auto folder = tempfs::new_folder_in(scratch.path(), ".client.new-");
    ASSERT_TRUE(folder.has_value()) << folder.error().message();
    made = folder->path();
    EXPECT_EQ(made.parent_path(), scratch.path());
    EXPECT_THAT(made.filename().string(), testing::MatchesRegex("\\.client\\.new-\\w\\w\\w\\w\\w\\w"));
  }
  EXPECT_FALSE(fs::exists(made));
  // A parent folder that does not exist gives NotFound.
  EXPECT_EQ(tempfs::new_folder_in(scratch.path() / "missing", "x").error().kind(), platform::IoKind::NotFound);
}

TEST(TemporaryFolder, IsRemovedWithATreeDeeperThanTheSystemsOldPathLimit) {
  // A client pack's deepest mod lies some 340 characters below the folder it is unpacked into.
  ScratchFolder scratch;
  fs::path made;
  {
    auto folder = tempfs::new_folder_in(scratch.path(), ".unpacked-");
    ASSERT_TRUE(folder.has_value()) << folder.error().message();
    made = folder->path();
    fs::path deep = made / "zozevozezad-client" / "mods";
    while (deep.native().size() - made.native().size() < 340) deep /= "a-folder-of-a-mod";
    fs::create_directories(deep);
    testsupport::write_file(deep / "settings.cfg", "x");
    // A file beside the deep branch, so removal has to handle a shallow file and a deep tree at
    // the same level.
    testsupport::write_file(made / "zozevozezad-client" / "start.bat", "@echo\r\n");
  }
  EXPECT_FALSE(fs::exists(made));
}

// The death test's child is forked from this process, so what it leaves behind is checked here.
#ifndef _WIN32
// End requests are POSIX signals here; the Windows console events are not sent under Wine.
TEST(TemporaryFolderOnEndRequest, IsRemovedUnlessDetachedAndTheProgramEndsAsTheSignal) {
  // For each signal the child makes one folder in the temporary folder and two beside it, detaches
  // one, then sends itself the signal; it must die by that same signal, and _Exit(0) is reached
  // only if it does not, which fails the check.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    ScratchFolder scratch;
    fs::create_directories(scratch.path() / "tmp");
    TemporaryFolderOverride tmpdir(scratch.path() / "tmp");
    EXPECT_EXIT(
        {
          auto in_temp = tempfs::new_folder();
          auto beside = tempfs::new_folder_in(scratch.path(), ".new-");
          auto given_up = tempfs::new_folder_in(scratch.path(), ".kept-");
          testsupport::write_file(in_temp->path() / "deep" / "er" / "file", "x");
          testsupport::write_file(beside->path() / "file", "y");
          testsupport::write_file(given_up->path() / "file", "z");
          ASSERT_TRUE(given_up->detach().has_value());
          {
            // Held back here, the request lands on the other thread and waits for this one.
            platform::EndRequestsHeld held;
            std::thread([signal] { ::kill(::getpid(), signal); }).join();
          }
          std::_Exit(0);
        },
        testing::KilledBySignal(signal), "");
    // The folder made in the temporary folder is gone, deep content included.
    EXPECT_THAT(testsupport::tree_of(scratch.path() / "tmp"), testing::IsEmpty()) << signal;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(scratch.path())) left.push_back(entry.path().filename().string());
    // Beside "tmp" only the detached ".kept-" folder remains; the ".new-" folder was removed.
    EXPECT_THAT(left, testing::UnorderedElementsAre("tmp", testing::MatchesRegex("\\.kept-.*"))) << signal;
  }
}

// Runs `make` in a child process that then ends at once, without releasing anything, as a killed
// run would.
template <class Make>
void in_a_run_that_ends(Make make) {
  // The child runs `make` and leaves through _exit, which runs no destructors, so the folders it
  // made are never released; the parent waits for it before looking.
  const pid_t child = ::fork();
  if (child == 0) {
    make();
    ::_exit(0);
  }
  ::waitpid(child, nullptr, 0);
}

// The one entry of `folder` that holds `file`.
fs::path entry_holding(const fs::path& folder, const fs::path& file) {
  // Returns the first entry, in directory order, that contains `file`, or an empty path if none
  // does.
  for (const auto& entry : fs::directory_iterator(folder))
    if (fs::exists(entry.path() / file)) return entry.path();
  return {};
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // Sorted so that comparisons do not depend on the order the directory lists its entries.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AbandonedFolders, OnlyThoseOfEndedRunsGoAndWhatMerelyLooksLikeThemStays) {
  ScratchFolder scratch;
  // The temporary folder's name holds a space and non-ASCII bytes, so the cleanup has to handle
  // such a path.
  const fs::path temp = scratch.path() / "tmp \xC3\xA9t\xC3\xA9";
  fs::create_directories(temp);
  TemporaryFolderOverride tmpdir(temp);
  // The child leaves one folder abandoned and one detached as a dry run would; it exits with 1 if
  // detaching fails.
  in_a_run_that_ends([] {
    auto left = tempfs::new_folder();
    testsupport::write_file(left->path() / "zozevozezad-client" / "deep" / "left.txt", "x");
    auto kept = tempfs::new_folder();
    testsupport::write_file(kept->path() / "kept.txt", "dry run");
    if (!kept->detach()) ::_exit(1);
    ::_exit(0);
  });
  const fs::path abandoned = entry_holding(temp, "zozevozezad-client/deep/left.txt");
  const fs::path dry_run = entry_holding(temp, "kept.txt");
  ASSERT_FALSE(abandoned.empty());
  ASSERT_FALSE(dry_run.empty());
  // Copies of the abandoned folder, file naming its run included, under names this program never
  // gives, and a link to one.
  for (const char* name : {".tmp12345", ".tmp1234567", "tmpAbCdEf", ".tmpAb-dEf", ".TMPAbCdEf", "user data"})
    fs::copy(abandoned, temp / name, fs::copy_options::recursive);
  fs::copy(abandoned, scratch.path() / "elsewhere", fs::copy_options::recursive);
  // This link's name has the ".tmp" plus six word characters form, but its target "elsewhere" must
  // come through untouched.
  fs::create_directory_symlink(scratch.path() / "elsewhere", temp / ".tmpLinkEd");
  // Also shaped like a generated name, but a folder made by the user and never by a run.
  testsupport::write_file(temp / ".tmpUser01" / "notes.txt", "mine");
  // A plain file with a generated-looking name, which must not be treated as a folder.
  testsupport::write_file(temp / ".tmpFile01", "a file");
  // A folder of this still running process, which must survive the cleanup.
  auto live = tempfs::new_folder();
  ASSERT_TRUE(live.has_value());
  std::vector<std::string> expected = names_in(temp);
  // Everything is expected to stay except the abandoned folder, the detached dry-run folder
  // included.
  expected.erase(std::find(expected.begin(), expected.end(), abandoned.filename().string()));

  tempfs::remove_abandoned_folders();

  EXPECT_EQ(names_in(temp), expected);
  EXPECT_EQ(testsupport::tree_of(dry_run), (std::map<std::string, std::string>{{"kept.txt", "dry run"}}));
  EXPECT_EQ(testsupport::tree_of(scratch.path() / "elsewhere"), testsupport::tree_of(temp / "user data"));
  // The copies keep the file written by the ended run, so content alone must not get a folder
  // removed.
  EXPECT_TRUE(fs::exists(temp / "user data" / "zozevozezad-client" / "deep" / "left.txt"));
}

TEST(TemporaryFolderOnEndRequest, SignalIgnoredBeforehandStaysIgnored) {
  // A fresh process, so that the request handling is set up for the first time under the ignore.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        ScratchFolder scratch;
        auto folder = tempfs::new_folder_in(scratch.path(), ".x-");
        ::raise(SIGHUP);
        const bool kept = fs::exists(folder->path());
        std::error_code ignored;
        fs::remove_all(scratch.path(), ignored);
        std::_Exit(kept ? 7 : 1);
      },
      testing::ExitedWithCode(7), "");
  // Restores the style for the tests that follow.
  GTEST_FLAG_SET(death_test_style, "fast");
}

#endif

}  // namespace
