#include "backup/backup.hpp"

#include <gtest/gtest.h>

#include "codec/quote.hpp"
#include "log/testing.hpp"
#include "support/scratch.hpp"
#include "support/os_error.hpp"

namespace {

using namespace testsupport;
using Tree = std::map<std::string, std::string>;

std::string failure_of(const std::expected<void, virovudized::LauncherError>& result) {
  return result ? "no error" : result.error().message();
}

// The form log lines and messages give a path (Windows paths have their backslashes escaped).
std::string quoted(const fs::path& path) { return codec::quoted_path(path); }

// An installed client with the player's own files beside the client entries.
const Tree installed = {
    {"asm/", ""}, {"asm/a.bin", "old asm"},
    {"mods/", ""}, {"mods/shared.jar", "old shared"}, {"mods/extra.jar", "player's mod"},
    {"scripts/", ""}, {"scripts/s.js", "old script"},
    {"servers.dat", "old servers"}, {"start.sh", "old start"},
    {"saves/", ""}, {"saves/world/", ""}, {"saves/world/level.dat", "progress"},
    {"options.txt", "fov=90"}, {".virovudized", "client = \"1.6.0\"\n"},
};
// The new client pack: no scripts, no start.sh.
const Tree pack = {
    {"asm/", ""}, {"asm/a.bin", "new asm"},
    {"mods/", ""}, {"mods/shared.jar", "new shared"},
    {"config/", ""}, {"config/c.cfg", "new config"},
    {"servers.dat", "new servers"}, {"start.bat", "new bat"},
};

void make_tree(const fs::path& root, const Tree& tree) {
  fs::create_directories(root);
  for (const auto& [name, content] : tree) {
    if (name.ends_with("/")) fs::create_directories(root / name);
    else write_file(root / name, content);
  }
}

// `base` with the entries of `changes` set, and those named in `removed` (with all below them) gone.
Tree with(Tree base, const Tree& changes, const std::vector<std::string>& removed = {}) {
  std::erase_if(base, [&](const auto& item) {
    return std::any_of(removed.begin(), removed.end(), [&](const auto& gone) { return item.first.starts_with(gone); });
  });
  for (const auto& [name, content] : changes) base[name] = content;
  return base;
}

class ClientCopy : public testing::Test {
 protected:
  void SetUp() override {
    make_tree(client(), installed);
    make_tree(source(), pack);
    fs::create_directories(temporary_folder());
  }
  fs::path client() const { return scratch_.path() / "games" / ".zozevozezad"; }
  fs::path source() const { return scratch_.path() / "unpacked" / "zozevozezad-client"; }
  fs::path temporary_folder() const { return scratch_.path() / "tmp"; }
  ScratchFolder scratch_;
  TemporaryFolderOverride tmpdir_{scratch_.path() / "tmp"};
};

TEST_F(ClientCopy, BackupPathTakesTheFirstFreeNumber) {
  const fs::path games = client().parent_path();
  EXPECT_EQ(virovudized::find_backup_path(client()).value(), games / ".zozevozezad_backup_0");
  fs::create_directories(games / ".zozevozezad_backup_0");
  fs::create_directories(games / ".zozevozezad_backup_2");
  EXPECT_EQ(virovudized::find_backup_path(client()).value(), games / ".zozevozezad_backup_1");
  write_file(games / ".zozevozezad_backup_1", "a file takes the name too");
  EXPECT_EQ(virovudized::find_backup_path(client()).value(), games / ".zozevozezad_backup_3");
  EXPECT_EQ(virovudized::find_backup_path(client() / "").value(), games / ".zozevozezad_backup_3");
}

TEST_F(ClientCopy, FolderWithoutANameCannotBeBackedUp) {
  EXPECT_EQ(failure_of(virovudized::make_backup("/")),
            "Failed backup: Cannot name a backup after \"/\": it has no folder name or no parent folder");
}

TEST_F(ClientCopy, BackupCopiesTheWholeFolderBesideItAndLeavesNoTemporaryFolder) {
  logging::testing::CapturedLines log;
  ASSERT_EQ(failure_of(virovudized::make_backup(client())), "no error");
  ASSERT_EQ(failure_of(virovudized::make_backup(client())), "no error");
  const fs::path games = client().parent_path();
  EXPECT_EQ(tree_of(games / ".zozevozezad_backup_0"), installed);
  EXPECT_EQ(tree_of(games / ".zozevozezad_backup_1"), installed);
  EXPECT_EQ(tree_of(client()), installed);
  EXPECT_TRUE(is_empty_folder(temporary_folder()));
  const std::string line = "Making backup of " + quoted(client());
  EXPECT_EQ(log.lines(), (std::vector<logging::testing::Line>{{logging::Level::Info, "virovudized::backup", line},
                                                              {logging::Level::Info, "virovudized::backup", line}}));
}

TEST_F(ClientCopy, NoClientFolderMakesNoBackup) {
  fs::remove_all(client());
  EXPECT_EQ(failure_of(virovudized::make_backup(client())),
            "Failed backup: Path \"" + client().string() + "\" does not exist or you don't have access!");
  EXPECT_EQ(tree_of(client().parent_path()), Tree{});
  EXPECT_TRUE(is_empty_folder(temporary_folder()));
}

TEST_F(ClientCopy, FullCopyLeavesExactlyThePackWithoutTheStateFile) {
  logging::testing::CapturedLines log;
  ASSERT_EQ(failure_of(virovudized::full_copy(source(), client())), "no error");
  EXPECT_EQ(tree_of(client()), pack);
  EXPECT_EQ(log.lines(), (std::vector<logging::testing::Line>{
                             {logging::Level::Info, "virovudized::update",
                              "Performing full copy of client from " + quoted(source()) + " to " + quoted(client())}}));
}

TEST_F(ClientCopy, FullCopyCreatesAMissingClientFolderWithItsParents) {
  const fs::path fresh = scratch_.path() / "new" / "place" / ".zozevozezad";
  ASSERT_EQ(failure_of(virovudized::full_copy(source(), fresh)), "no error");
  EXPECT_EQ(tree_of(fresh), pack);
}

TEST_F(ClientCopy, MajorCopyReplacesTheClientEntriesAndKeepsThePlayersFiles) {
  logging::testing::CapturedLines log;
  ASSERT_EQ(failure_of(virovudized::major_copy(source(), client())), "no error");
  EXPECT_EQ(tree_of(client()), with(installed, pack, {"asm", "mods", "scripts", "servers.dat", "start.sh"}));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Performing major copy of client from " + quoted(source()) + " to " +
                                                     quoted(client())});
}

TEST_F(ClientCopy, MinorCopyMergesOverwritingFilesAndRemovesNothing) {
  logging::testing::CapturedLines log;
  ASSERT_EQ(failure_of(virovudized::minor_copy(source(), client())), "no error");
  EXPECT_EQ(tree_of(client()), with(installed, pack));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Performing minor copy of client from " + quoted(source()) + " to " +
                                                     quoted(client())});
}

TEST_F(ClientCopy, PackWithoutTheClientFolder) {
  const fs::path missing = scratch_.path() / "unpacked" / "other";
  EXPECT_EQ(failure_of(virovudized::minor_copy(missing, client())), "no error");
  EXPECT_EQ(tree_of(client()), installed);
  EXPECT_EQ(failure_of(virovudized::major_copy(missing, client())), "no error");
  EXPECT_EQ(tree_of(client()), with(installed, {}, {"asm", "mods", "scripts", "servers.dat", "start.sh"}));
  EXPECT_EQ(failure_of(virovudized::full_copy(missing, client())),
            "Failed backup: " + os_error_text(os_codes.not_found, "No such file or directory (os error 2)"));
  EXPECT_TRUE(is_empty_folder(client()));
}

TEST_F(ClientCopy, CopyingClientItemsOntoAnExistingFileWithoutOverwriteFails) {
  const auto copied = virovudized::copy_client_items(source(), client(), virovudized::client_entries(), {});
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error().message(), "Path \"" + (client() / "asm" / "a.bin").string() + "\" is exist");
}

}  // namespace
