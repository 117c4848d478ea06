// Files the way a Windows user's other programs leave them: held open by another process, or
// marked read-only. A handle of this process stands in for the other process: the system checks
// sharing per handle.
#include <windows.h>

#include <gtest/gtest.h>

#include "fscopy/fscopy.hpp"
#include "support/scratch.hpp"

namespace {

using namespace testsupport;
using platform::IoError;

// Turns a copy or removal result into text, so that one EXPECT_EQ checks success ("no error") and
// the exact failure message alike, and a failure's text shows in the assertion output.
std::string failure_of(const std::expected<void, fscopy::Error>& result) {
  return result ? "no error" : result.error().message();
}

// Keeps a file open with read and write access and only the given sharing. While it is held, an
// open elsewhere that asks for access the share mode does not allow fails with a sharing
// violation. The destructor also closes, so a failing assertion partway through leaves no handle
// behind.
class HeldOpen {
 public:
  // With OPEN_EXISTING a missing file yields INVALID_HANDLE_VALUE, which held() reports as false.
  HeldOpen(const fs::path& file, DWORD share)
      : handle_(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~HeldOpen() { close(); }
  // Can be called more than once: resetting to INVALID_HANDLE_VALUE keeps the destructor from
  // closing the handle a second time.
  void close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// An attribute read that fails counts as not read-only, so a missing file fails
// EXPECT_TRUE(is_read_only(...)).
bool is_read_only(const fs::path& file) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// Sets READONLY as the file's only attribute. An ASSERT inside a void helper returns only from the
// helper, not from the test.
void make_read_only(const fs::path& file) { ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY)); }

// The expected messages end with this text, built through the same IoError, so the tests do not
// depend on the system's wording.
std::string sharing_violation() { return IoError::from_os(ERROR_SHARING_VIOLATION).message(); }

// For each code the kind must match and the message must be the system's own text followed by "
// (os error <code>)". Being longer than that suffix shows that some text comes before it.
TEST(WindowsSystemErrors, TakeTheKindOfTheirPosixCounterpartAndTheSystemsText) {
  const std::vector<std::pair<DWORD, platform::IoKind>> cases = {
      {ERROR_FILE_NOT_FOUND, platform::IoKind::NotFound},        {ERROR_PATH_NOT_FOUND, platform::IoKind::NotFound},
      {ERROR_ACCESS_DENIED, platform::IoKind::PermissionDenied}, {ERROR_FILE_EXISTS, platform::IoKind::AlreadyExists},
      {ERROR_ALREADY_EXISTS, platform::IoKind::AlreadyExists},   {ERROR_DIR_NOT_EMPTY, platform::IoKind::DirectoryNotEmpty},
      {ERROR_DIRECTORY, platform::IoKind::NotADirectory},        {ERROR_DISK_FULL, platform::IoKind::StorageFull},
      {ERROR_HANDLE_DISK_FULL, platform::IoKind::StorageFull},   {ERROR_SHARING_VIOLATION, platform::IoKind::ResourceBusy},
      {ERROR_LOCK_VIOLATION, platform::IoKind::ResourceBusy},    {ERROR_IO_DEVICE, platform::IoKind::Uncategorized},
  };
  for (const auto& [code, kind] : cases) {
    const IoError error = IoError::from_os(static_cast<int>(code));
    EXPECT_EQ(platform::kind_name(error.kind()), platform::kind_name(kind)) << code;
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    EXPECT_TRUE(error.message().ends_with(suffix)) << error.message();
    EXPECT_GT(error.message().size(), suffix.size()) << code;
    EXPECT_FALSE(error.message().starts_with("OS Error")) << error.message();  // the system had a text
  }
}

// Each test starts with a source holding "new" under pack and a target holding "old" under
// client/mods, both inside the fixture's scratch folder.
class HeldFiles : public testing::Test {
 protected:
  void SetUp() override {
    write_file(from(), "new");
    write_file(to(), "old");
  }
  fs::path from() const { return scratch_.path() / "pack" / "demo.jar"; }
  fs::path to() const { return scratch_.path() / "client" / "mods" / "demo.jar"; }
  ScratchFolder scratch_;
};

TEST_F(HeldFiles, AFileHeldOpenFailsTheCopyNamingItAndARerunCompletesOnceItIsClosed) {
  // The game holds its mod open for reading and writing, sharing reading only.
  struct Case {
    fs::path held;
    std::string doing;
  };
  // The first case holds the target with read sharing, which blocks replacing it. The second holds
  // the source with no sharing, which blocks even reading it. Each message names the held path and
  // the action refused.
  for (const Case& c : {Case{to(), "replaced"}, Case{from(), "read"}}) {
    HeldOpen game(c.held, c.held == to() ? FILE_SHARE_READ : 0);
    ASSERT_TRUE(game.held());
    const auto copied = fscopy::copy_file(from(), to(), {.overwrite = true});
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().message(), "Path \"" + c.held.string() + "\" cannot be " + c.doing + ": " + sharing_violation());
    game.close();
    // The failed copy must leave the target as it was, so that a rerun after closing finds "old"
    // and completes.
    EXPECT_EQ(read_file(to()), "old");
    EXPECT_EQ(failure_of(fscopy::copy_file(from(), to(), {.overwrite = true})), "no error");
    EXPECT_EQ(read_file(to()), "new");
    // Restores the target for the next case.
    write_file(to(), "old");
  }
}

TEST_F(HeldFiles, AFileHeldOpenFailsItsRemovalNamingTheItem) {
  const fs::path mods = to().parent_path();
  // The item removed is the mods folder, and the message names that folder as it was given.
  HeldOpen game(to(), FILE_SHARE_READ);
  const std::vector<fs::path> items = {mods};
  EXPECT_EQ(failure_of(fscopy::remove_items(items)),
            "Path \"" + mods.string() + "\" cannot be removed: " + sharing_violation());
  game.close();
  EXPECT_EQ(failure_of(fscopy::remove_items(items)), "no error");
  EXPECT_FALSE(fs::exists(mods));
}

// Wine, run as root here, replaces and deletes read-only files as Windows refuses to; what is
// checked is the attribute each file ends with, and that other names of a replaced file keep it.
TEST_F(HeldFiles, ReadOnlyFilesAreReplacedAndRemovedAndCopiesKeepTheAttribute) {
  // A copy of a read-only file to a fresh path must carry the attribute along.
  make_read_only(from());
  const fs::path copy = scratch_.path() / "backup" / "demo.jar";
  fs::create_directories(copy.parent_path());
  ASSERT_EQ(failure_of(fscopy::copy_file(from(), copy, {})), "no error");
  EXPECT_TRUE(is_read_only(copy));
  EXPECT_EQ(read_file(copy), "new");

  // Both transfers must replace a read-only target and leave the attribute on the new content.
  for (auto transfer : {fscopy::copy_file, fscopy::place_file}) {
    write_file(scratch_.path() / "pack" / "next.jar", "next");
    make_read_only(to());
    const fs::path kept = scratch_.path() / "kept.jar";
    fs::remove(kept);
    // After replacement, kept must still read "old" and stay read-only. The new content therefore
    // has to arrive as a new file under the name, not be written into the data the two names
    // share.
    fs::create_hard_link(to(), kept);  // as a backup holds a file about to be replaced
    ASSERT_EQ(failure_of(transfer(scratch_.path() / "pack" / "next.jar", to(), {.overwrite = true})), "no error");
    EXPECT_EQ(read_file(to()), "next");
    EXPECT_TRUE(is_read_only(to()));
    EXPECT_EQ(read_file(kept), "old");
    EXPECT_TRUE(is_read_only(kept));
    // Clears the attribute on both names, so that write_file can restore "old" and the next round
    // starts from plain files.
    ASSERT_TRUE(SetFileAttributesW(to().c_str(), FILE_ATTRIBUTE_NORMAL));
    write_file(to(), "old");
    ASSERT_TRUE(SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL));
  }

  make_read_only(to());
  const fs::path loose = scratch_.path() / "client" / "servers.dat";
  write_file(loose, "servers");
  make_read_only(loose);
  // Removes a folder that holds a read-only file, together with a loose read-only file. The empty
  // map below means nothing at all is left under client.
  const std::vector<fs::path> items = {to().parent_path(), loose};
  ASSERT_EQ(failure_of(fscopy::remove_items(items)), "no error");
  EXPECT_EQ(tree_of(scratch_.path() / "client"), (std::map<std::string, std::string>{}));
}

}  // namespace
