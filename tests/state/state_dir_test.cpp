/*
 * Tests resolve_state_dir, which picks the state folder and records that choice in the
 * `.zarvolocation` file next to the executable. It takes the folder from a --data path, from that
 * location file, or from default candidates beside the executable and in the user profile.
 * SystemFolders supplies the executable path and profile folder through callbacks, and the fixture
 * points both at scratch folders. Each test checks the chosen path, the location file's bytes
 * afterwards, and the lines logged under the virovudized::state target. Errors start with "State
 * directory is invalid: ", and environment failures end the process with exit code 101.
 */
#include "state/state_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "codec/quote.hpp"
#include "platform/text.hpp"
#include "log/testing.hpp"
#include "support/os_error.hpp"
#include "support/scratch.hpp"
#ifndef _WIN32
#include "unprivileged.hpp"
#endif

namespace virovudized {
namespace {

namespace fs = std::filesystem;
using logging::Level;
using logging::testing::CapturedLines;
using logging::testing::Line;
using testsupport::read_file;
using testsupport::write_file;

// Every log line from the resolver is expected under this target.
constexpr const char* kTarget = "virovudized::state";

class ResolveStateDir : public ::testing::Test {
 protected:
  // Both folders must exist before each test, because the location file is written into bin and
  // the profile candidate lies under home.
  void SetUp() override {
    fs::create_directories(bin);
    fs::create_directories(home);
  }
  // The executable folder's name holds a double quote, so the quoted and the plain forms differ
  // (a Windows name cannot hold one: there the backslashes of every path make the forms differ).
  SystemFolders folders() const {
    // The executable sits in bin, so the location file and the first candidate are derived from
    // bin.
    return {[this] { return std::expected<fs::path, platform::IoError>(bin / "virovudized-cli"); },
            [this] { return std::optional<fs::path>(home); }};
  }
  fs::path location() const { return bin / ".zarvolocation"; }

  testsupport::ScratchFolder root;
  fs::path bin = root.path() / (testsupport::windows ? "b x" : "b\"x\"");
  fs::path home = root.path() / "home";
};

// This is the quoted form that log and error messages use, as opposed to the plain string form
// used in some messages.
std::string quoted_form(const fs::path& path) { return codec::quoted_path(path); }

// A --data path that does not exist, absolute or relative, is taken as given and written to the
// location file without creating the folder. Only the write is logged.
TEST_F(ResolveStateDir, DataThatDoesNotExistIsChosenAndRemembered) {
  for (const fs::path& data : {root.path() / "new", fs::path("relative/dir")}) {
    CapturedLines lines;
    auto chosen = resolve_state_dir(data, folders());
    ASSERT_TRUE(chosen) << chosen.error().message();
    EXPECT_EQ(*chosen, data);
    EXPECT_EQ(read_file(location()), data.string());
    EXPECT_FALSE(fs::exists(root.path() / "new"));
    EXPECT_EQ(lines.lines(), (std::vector<Line>{{Level::Info, kTarget, "Writing state dir to " + quoted_form(location())}}));
  }
}

// An existing folder holding the state file is accepted. Its found message shows the plain path,
// while the location file in the next line is quoted.
TEST_F(ResolveStateDir, DataFolderWithStateFileIsFoundInPlainForm) {
  const fs::path data = root.path() / (testsupport::windows ? "st ate" : "st\"ate");
  fs::create_directories(data);
  write_file(data / ".virovudized", "client = \"1.0.0\"\n");
  CapturedLines lines;
  ASSERT_EQ(resolve_state_dir(data, folders()), data);
  EXPECT_THAT(lines.messages(), ::testing::ElementsAre("Found existing state dir at " + data.string(),
                                                       "Writing state dir to " + quoted_form(location())));
}

// A file, or a folder whose `.virovudized` is itself a folder, is refused, and the location file
// keeps its earlier content. The logged line for the folder case adds " Aborting" to the message,
// and the file case does not.
TEST_F(ResolveStateDir, InvalidDataIsRefusedAndTheLocationFileKept) {
  const fs::path file = root.path() / "file";
  write_file(file, "x");
  const fs::path folder_without = root.path() / "empty";
  fs::create_directories(folder_without / ".virovudized");  // a folder, not a file
  const std::pair<fs::path, std::string> cases[] = {
      {file, "Path " + file.string() + " is a existing file!"},
      {folder_without, "Path " + folder_without.string() + " is existing dir without .virovudized file!"},
  };
  for (const auto& [data, text] : cases) {
    write_file(location(), "before");
    CapturedLines lines;
    auto chosen = resolve_state_dir(data, folders());
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error().message(), "State directory is invalid: " + text);
    const std::string logged = data == file ? text : text + " Aborting";
    EXPECT_EQ(lines.lines(), (std::vector<Line>{{Level::Error, kTarget, logged}}));
    EXPECT_EQ(read_file(location()), "before");
  }
}

// Windows would make the folder without the blank and then copy into the folder with it; POSIX
// holds such names as they are.
TEST_F(ResolveStateDir, NamesEndingInABlankOrADotAreRefusedOnWindowsGivenOrRemembered) {
  // This folder exists without the trailing blank, which is the one a blank-ended name would reach
  // on Windows.
  fs::create_directories(root.path() / "Space Pack");
  write_file(root.path() / "Space Pack" / ".virovudized", "client = \"1.0.0\"\n");
  // The cases are a trailing blank, a trailing dot followed by an empty final part, and a relative
  // path whose first part ends in a dot and a blank.
  const fs::path paths[] = {root.path() / "Space Pack ", root.path() / "Pack." / "", fs::path("Pack. ") / "mods"};
  for (const fs::path& path : paths) {
    // true passes the path as --data, and false reads it from the location file. On Windows the
    // location file keeps its content in both cases.
    for (const bool given : {true, false}) {
      write_file(location(), given ? "before" : path.string());
      CapturedLines lines;
      auto chosen = resolve_state_dir(given ? std::optional(path) : std::nullopt, folders());
      if (!testsupport::windows) {
        EXPECT_EQ(chosen, path);
        EXPECT_EQ(read_file(location()), path.string());
        continue;
      }
      const std::string text = "Path " + quoted_form(path) +
                               " has a name that ends in a blank or a dot, which Windows drops: give it without them";
      ASSERT_FALSE(chosen) << path;
      EXPECT_EQ(chosen.error().message(), "State directory is invalid: " + text);
      EXPECT_EQ(lines.lines().back(), (Line{Level::Error, kTarget, text}));
      EXPECT_EQ(read_file(location()), given ? "before" : path.string());
    }
  }
}

// The location file's text is used byte for byte, including a trailing line break or a leading
// blank. This holds even though it names no folder and a default candidate exists, and the file is
// rewritten with the same text.
TEST_F(ResolveStateDir, LocationFileWinsExactlyAsWritten) {
  // Names no folder; ends in a line break where the system can hold one in a name (Windows cannot).
  const std::string remembered = (root.path() / (testsupport::windows ? " gone" : "gone\n")).string();
  write_file(location(), remembered);
  fs::create_directories(bin / ".zozevozezad");
  CapturedLines lines;
  auto chosen = resolve_state_dir(std::nullopt, folders());
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->string(), remembered);
  EXPECT_EQ(read_file(location()), remembered);
  EXPECT_THAT(lines.messages(), ::testing::ElementsAre(
                                    "Detected state dir from " + quoted_form(location()) + ": " + quoted_form(remembered),
                                    "Writing state dir to " + quoted_form(location())));
}

// A location file that is a folder, or one that holds invalid UTF-8, is an error telling the user
// to pass --data. Here "/games/" is 7 bytes, so the 0xff sits at index 7.
TEST_F(ResolveStateDir, UnreadableLocationFileIsAnError) {
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { fs::create_directories(location()); },
       "cannot be read: " + testsupport::os_error_text(testsupport::os_codes.is_a_folder, "Is a directory (os error 21)")},
      {[&] { write_file(location(), "/games/\xff"); }, "is not UTF-8 text: invalid utf-8 sequence of 1 bytes from index 7"},
  };
  for (const auto& [make, reason] : cases) {
    fs::remove_all(location());
    make();
    auto chosen = resolve_state_dir(std::nullopt, folders());
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error().message(), "State directory is invalid: location file " + quoted_form(location()) + " " +
                                            reason + " (give the state folder with --data to rewrite it)");
  }
}

// An empty --data is refused even when a location file exists, and that file stays as it was. An
// empty location file, one holding NUL, or one over the size limit is refused and left as it was.
TEST_F(ResolveStateDir, EmptyOrNulPathsNeverBecomeTheStateFolder) {
  const std::string rewrite = " (give the state folder with --data to rewrite it)";
  const std::string in_file = "location file " + quoted_form(bin / ".zarvolocation") + " ";
  struct Case {
    std::optional<std::string> location_text;  // none: no location file
    std::optional<fs::path> data;
    std::string reason;
  };
  const Case cases[] = {
      {std::nullopt, fs::path(), "the state folder given with --data is empty"},
      {"/kept", fs::path(), "the state folder given with --data is empty"},
      {"", std::nullopt, in_file + "is empty" + rewrite},
      {std::string("/games\0/other", 12), std::nullopt, in_file + "holds a NUL character" + rewrite},
      {std::string(64 * 1024 + 1, 'a'), std::nullopt, in_file + "is larger than 65536 bytes" + rewrite},
  };
  for (const auto& c : cases) {
    fs::remove(location());
    if (c.location_text) write_file(location(), *c.location_text);
    auto chosen = resolve_state_dir(c.data, folders());
    ASSERT_FALSE(chosen) << c.reason;
    EXPECT_EQ(chosen.error().message(), "State directory is invalid: " + c.reason);
    EXPECT_EQ(fs::exists(location()), c.location_text.has_value()) << c.reason;
    if (c.location_text) {
      EXPECT_EQ(read_file(location()), *c.location_text) << c.reason;
    }
  }
  // The largest location file is read. A name that long is then the system's to refuse (Linux
  // does; Wine takes it for a folder that is not there).
  write_file(location(), std::string(64 * 1024, 'a'));
  // Exactly 65536 bytes passes the size check, so any failure must come from looking the path up.
  const auto largest = resolve_state_dir(std::nullopt, folders());
  if (!largest) {
    EXPECT_THAT(largest.error().message(), ::testing::HasSubstr("which cannot be looked up: "));
  }
}

// Paths the system cannot look at for another reason than that nothing is there: refused at once,
// given or remembered, and never written to the location file.
TEST_F(ResolveStateDir, APathTheSystemCannotLookAtIsRefusedAndNotRemembered) {
  struct Case {
    const char* what;
    fs::path path;
    std::string reason;
  };
  std::vector<Case> cases;
  if (testsupport::windows) {
    // The expected reason is built from the same OS code, so it matches the system's own wording.
    const std::string invalid_name = platform::IoError::from_os(123).message();
    cases = {
        {"a quote from a command line split at a trailing backslash", root.path() / "My Pack\" update", invalid_name},
        {"a line end saved by an editor", root.path() / "state\r\n", invalid_name},
    };
  } else {
    // The POSIX cases are a path through a regular file, a symlink that points to itself, and a
    // final name of 256 bytes.
    write_file(root.path() / "file", "x");
    fs::create_symlink("loop", root.path() / "loop");
    cases = {
        {"through a file", root.path() / "file" / "state", "Not a directory (os error 20)"},
        {"a link loop", root.path() / "loop" / "state", "Too many levels of symbolic links (os error 40)"},
        {"a name too long", root.path() / std::string(256, 'n'), "File name too long (os error 36)"},
    };
  }
  for (const auto& c : cases) {
    write_file(location(), "before");
    CapturedLines lines;
    // Given with --data: the error and the log line use the plain path, and the location file is
    // left alone.
    auto given = resolve_state_dir(c.path, folders());
    ASSERT_FALSE(given) << c.what;
    const std::string text = "Path " + codec::plain_path(c.path) + " cannot be looked up: " + c.reason;
    EXPECT_EQ(given.error().message(), "State directory is invalid: " + text) << c.what;
    EXPECT_EQ(lines.lines(), (std::vector<Line>{{Level::Error, kTarget, text}})) << c.what;
    EXPECT_EQ(read_file(location()), "before") << c.what;

    // The same path stored in the location file is refused with both paths quoted, and the
    // location file keeps that text.
    const std::string remembered = platform::utf8_of(c.path);
    write_file(location(), remembered);
    auto from_file = resolve_state_dir(std::nullopt, folders());
    ASSERT_FALSE(from_file) << c.what;
    EXPECT_EQ(from_file.error().message(), "State directory is invalid: location file " + quoted_form(location()) +
                                               " names " + quoted_form(c.path) + ", which cannot be looked up: " +
                                               c.reason + " (give the state folder with --data to rewrite it)")
        << c.what;
    EXPECT_EQ(read_file(location()), remembered) << c.what;
  }
}

#ifndef _WIN32
TEST_F(ResolveStateDir, AFolderThatCannotBeEnteredIsRefused) {
  // Root is needed so the checks can run again as nobody.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
  const fs::path locked = root.path() / "locked";
  fs::create_directories(locked / "state");
  fs::permissions(locked, fs::perms::owner_all);
  // Opening bin to all means nobody could write the location file, so its absence below shows that
  // both paths were refused.
  fs::permissions(bin, fs::perms::all);
  // As "nobody": the locked folder, or a folder above the scratch folder, refuses the look-up.
  EXPECT_TRUE(testsupport::passes_as_nobody([&] {
    // Under the owner-only folder, both an existing and a missing state folder fail with
    // permission denied instead of counting as not there.
    for (const fs::path& data : {locked / "state", locked / "new"}) {
      auto chosen = resolve_state_dir(data, folders());
      if (chosen || chosen.error().message() != "State directory is invalid: Path " + data.string() +
                                                    " cannot be looked up: Permission denied (os error 13)")
        return false;
    }
    return true;
  }));
  EXPECT_FALSE(fs::exists(location()));
}

// Links and a privilege drop to "nobody": POSIX only.
TEST_F(ResolveStateDir, LocationFileIsRewrittenThroughLinksAndInPlaceInAReadOnlyFolder) {
  const fs::path target = root.path() / "kept-elsewhere";
  write_file(target, "old");
  // A symlinked location file is written through to its target and stays a link.
  fs::create_symlink(target, location());
  ASSERT_TRUE(resolve_state_dir(root.path() / "a", folders()));
  EXPECT_TRUE(fs::is_symlink(location()));
  EXPECT_EQ(read_file(target), (root.path() / "a").string());

  fs::remove(location());
  write_file(location(), "old");
  // Then, in a folder only readable to the unprivileged user, the existing location file must be
  // rewritten in place.
  if (!testsupport::make_read_only_folder_with_own_file(root.path(), bin, location()))
    GTEST_SKIP() << "needs root and a scratch folder that others can reach";
  const fs::path chosen = root.path() / "b";
  EXPECT_TRUE(testsupport::passes_as_nobody([&] { return resolve_state_dir(chosen, folders()).has_value(); }));
  EXPECT_EQ(read_file(location()), chosen.string());
}

#endif

// Without --data or a location file, the first existing candidate wins, even a plain file. With
// none existing, the first candidate is chosen but not created. Only a found candidate gets the
// found message, which is logged before the write message.
TEST_F(ResolveStateDir, CandidatesInOrderTheFirstExistingOneWins) {
  struct Case {
    const char* name;
    std::function<void()> make;
    fs::path expected;
    bool logged;
  };
  const Case cases[] = {
      {"neither", [] {}, bin / ".zozevozezad", false},
      {"profile only", [&] { fs::create_directories(home / ".zozevozezad"); }, home / ".zozevozezad", true},
      {"plain file next to the executable", [&] { write_file(bin / ".zozevozezad", ""); }, bin / ".zozevozezad", true},
  };
  for (const auto& c : cases) {
    fs::remove(location());
    c.make();
    CapturedLines lines;
    ASSERT_EQ(resolve_state_dir(std::nullopt, folders()), c.expected) << c.name;
    EXPECT_EQ(read_file(location()), c.expected.string()) << c.name;
    std::vector<std::string> expected_lines{"Writing state dir to " + quoted_form(location())};
    if (c.logged) expected_lines.insert(expected_lines.begin(), "Found existing state dir at " + quoted_form(c.expected));
    EXPECT_EQ(lines.messages(), expected_lines) << c.name;
  }
  // The resolver never turns the executable-side candidate into a folder.
  EXPECT_FALSE(fs::exists(bin / ".zozevozezad") && fs::is_directory(bin / ".zozevozezad"));
}

TEST_F(ResolveStateDir, CandidatesAndLocationFileFollowTheExecutable) {
  // Both paths derive from the executable's folder, and the profile candidate comes second.
  EXPECT_EQ(location_file_path(folders()), bin / ".zarvolocation");
  EXPECT_EQ(default_state_dir_candidates(folders()),
            (std::vector<fs::path>{bin / ".zozevozezad", home / ".zozevozezad"}));
}

using ResolveStateDirDeathTest = ResolveStateDir;

// Environment failures end the process with code 101 and a message matched by regex. They are: no
// executable path, no profile folder when the candidates are needed, a location file that cannot
// be written, and on POSIX a path that is not UTF-8.
TEST_F(ResolveStateDirDeathTest, EnvironmentFailuresStopTheProgram) {
  SystemFolders no_executable = folders();
  no_executable.executable_path = [] {
    return std::expected<fs::path, platform::IoError>(std::unexpected(platform::IoError::from_os(ENOENT)));
  };
  EXPECT_EXIT(resolve_state_dir(root.path() / "x", no_executable), ::testing::ExitedWithCode(101),
              "could not get the executable's own path: Os \\{ code: 2");

  SystemFolders no_profile = folders();
  no_profile.user_profile_folder = [] { return std::optional<fs::path>(); };
  EXPECT_EXIT(resolve_state_dir(std::nullopt, no_profile), ::testing::ExitedWithCode(101),
              "the user profile folder is not known");
  EXPECT_TRUE(resolve_state_dir(root.path() / "x", no_profile));  // not needed with `data`

  SystemFolders missing_folder = folders();
  // The executable's folder does not exist, so writing the location file fails with NotFound.
  missing_folder.executable_path = [this] { return std::expected<fs::path, platform::IoError>(root.path() / "no" / "exe"); };
  EXPECT_EXIT(resolve_state_dir(root.path() / "x", missing_folder), ::testing::ExitedWithCode(101),
              "could not write the location file .*NotFound");

  // A Windows path is UTF-16 text: it cannot hold bytes that are not UTF-8.
  if (!testsupport::windows) {
    EXPECT_EXIT(resolve_state_dir(root.path() / "bad\xff", folders()), ::testing::ExitedWithCode(101),
                "the state path has no Unicode text");
  }
}

}  // namespace
}  // namespace virovudized
