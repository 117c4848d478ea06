/*
 * Checks the lock that guards a state folder: state_lock_path puts a ".<name>.lock" file beside
 * the folder under the folder's resolved name, and lock_state_dir takes that lock. Both tests that
 * lock check that lock_state_dir creates missing parent folders but not the state folder. When
 * another process holds the lock, lock_state_dir waits once and logs one line. Failures carry
 * messages that name the lock file, or the root path that has no parent.
 */
#include "state/state_lock.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "codec/quote.hpp"
#include "log/testing.hpp"
#include "support/lock_holder.hpp"
#include "support/scratch.hpp"

namespace virovudized {
namespace {

namespace fs = std::filesystem;
using testsupport::LockHolder;

TEST(StateLock, LockFileLiesBesideTheFolderUnderItsResolvedName) {
  testsupport::ScratchFolder scratch;
  // The expected lock paths are resolved, as the link case shows, so the root is made canonical to
  // match them when the temporary folder itself sits behind a symlink.
  const fs::path root = fs::canonical(scratch.path());
  fs::create_directories(root / "games" / "real");
  fs::create_directory_symlink(root / "games" / "real", root / "link");
  // A trailing separator and the "x/.." and "." parts all normalise to one name, though "state"
  // and "x" do not exist. The link takes its target's name "real". Names that already start with a
  // dot still get one more. "/" has no parent, so it has no lock path.
  const std::pair<fs::path, std::optional<fs::path>> cases[] = {
      {root / "games" / "state", root / "games" / ".state.lock"},
      {root / "games" / "state" / "", root / "games" / ".state.lock"},
      {root / "games" / "x" / ".." / "state" / ".", root / "games" / ".state.lock"},
      {root / "link", root / "games" / ".real.lock"},
      {root / "games", root / ".games.lock"},
      {root / "games" / ".zozevozezad", root / "games" / ".zozevozezad.lock"},
      {root / "games" / "..hidden", root / "games" / "..hidden.lock"},
      {root / "games" / "é client", root / "games" / ".é client.lock"},
      {"/", std::nullopt},
  };
  for (const auto& [state_dir, lock] : cases) EXPECT_EQ(state_lock_path(state_dir), lock) << state_dir;
}

TEST(StateLock, SecondRunWaitsOnceForAHolderThatExitsOrIsKilled) {
  // Each end gets its own scratch folder, so a lock file left by the first pass cannot affect the
  // second.
  for (const auto end : {LockHolder::End::Exits, LockHolder::End::Killed}) {
    testsupport::ScratchFolder scratch;
    const fs::path state_dir = scratch.path() / "state";
    const fs::path lock_file = scratch.path() / ".state.lock";
    // The holder returns only once its child owns the lock, and the child ends only after it sees
    // a blocked request. This makes lock_state_dir wait exactly once, which the single logged line
    // confirms.
    const LockHolder holder(lock_file, end);
    logging::testing::CapturedLines lines;
    const auto lock = lock_state_dir(state_dir);
    ASSERT_TRUE(lock.has_value()) << lock.error().message();
    EXPECT_TRUE(lock->held());
    EXPECT_EQ(lines.lines(), (std::vector<logging::testing::Line>{
                                 {logging::Level::Info, "virovudized::state",
                                  "Waiting for another launcher run to finish with " + codec::quoted_path(state_dir)}}));
    EXPECT_EQ(fs::status(lock_file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(state_dir)) << "locking creates nothing but the lock file";
  }
}

TEST(StateLock, MissingFoldersAboveTheStateFolderAreMadeForTheLockFile) {
  testsupport::ScratchFolder scratch;
  const fs::path parent = scratch.path() / "nouveau é" / "b";
  const auto lock = lock_state_dir(parent / "client");
  ASSERT_TRUE(lock.has_value()) << lock.error().message();
  EXPECT_TRUE(lock->held());
  EXPECT_TRUE(fs::is_regular_file(parent / ".client.lock"));
  EXPECT_FALSE(fs::exists(parent / "client"));
}

TEST(StateLock, ALockThatCannotBeTakenFailsNamingTheLockFile) {
  testsupport::ScratchFolder scratch;
  // A plain file where a folder should be makes creating the lock file's parents fail.
  testsupport::write_file(scratch.path() / "plain", "not a folder");
  // The message names the resolved path, so the expectation uses the canonical scratch folder.
  const fs::path lock_file = fs::canonical(scratch.path()) / "plain" / "b" / ".client.lock";
  const auto under_a_file = lock_state_dir(scratch.path() / "plain" / "b" / "client");
  ASSERT_FALSE(under_a_file.has_value());
  EXPECT_THAT(under_a_file.error().message(),
              testing::StartsWith("Failed IO operation: Cannot lock " + codec::quoted_path(lock_file) + ": "));

  const auto at_the_root = lock_state_dir("/");
  ASSERT_FALSE(at_the_root.has_value());
  EXPECT_EQ(at_the_root.error().message(), "State directory is invalid: Path / has no parent folder to hold its lock file");
}

}  // namespace
}  // namespace virovudized
