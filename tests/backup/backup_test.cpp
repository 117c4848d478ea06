/*
 * Tests backups and the three client copy modes (full, major and minor) against a scratch folder
 * holding an installed client beside an unpacked pack. Trees are built with make_tree and compared
 * as maps from relative path to content, with folder names ending in "/". Backups go through an
 * install Record, which is begun, asked for make_backup and then finished, while the copies run on
 * a Runtime's workers. Failures are compared as message text, and captured log lines show what
 * each operation reports.
 */
#include "backup/backup.hpp"
#include "install/record.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

#include "codec/quote.hpp"
#include "log/testing.hpp"
#include "platform/text.hpp"
#include "runtime/runtime.hpp"
#include "support/scratch.hpp"
#include "support/os_error.hpp"

namespace {

using namespace testsupport;
using Tree = std::map<std::string, std::string>;

// Turns a result into text so that ASSERT_EQ shows the error message on failure instead of a bare
// false.
template <typename T>
std::string failure_of(const std::expected<T, virovudized::LauncherError>& result) {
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

#ifndef _WIN32
// Like tree_of, with linked folders shown as links rather than entered.
Tree tree_of_links(const fs::path& root) {
  Tree tree;
  // The iterator does not follow directory links by default, so a linked folder appears once, as
  // its link.
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(item.path(), root).generic_string();
    // read_symlink gives the target as stored in the link, not a resolved path.
    if (item.is_symlink()) tree[relative] = "-> " + fs::read_symlink(item.path()).string();
    else if (item.is_directory()) tree[relative + "/"] = "";
    else if (item.is_regular_file()) tree[relative] = read_file(item.path());
    else tree[relative] = "(special)";
  }
  return tree;
}
#endif

// The backup as an install makes it, sharing nothing, its record then finished.
std::expected<fs::path, virovudized::LauncherError> backup_of(const fs::path& client, runtime::Runtime& workers) {
  // No entry list and no leaving files, so the backup is a whole copy sharing no file with the
  // client.
  auto record = virovudized::install::Record::begin(client, {});
  if (!record) return std::unexpected(record.error());
  auto made = record->make_backup({}, workers);
  // finish runs whether or not the backup succeeded.
  record->finish();
  return made;
}

// The full copy's last step before its commit, when the test records no version.
std::expected<void, virovudized::LauncherError> nothing_more(const fs::path&) { return {}; }

// `base` with the entries of `changes` set, and those named in `removed` (with all below them) gone.
Tree with(Tree base, const Tree& changes, const std::vector<std::string>& removed = {}) {
  // Removal matches by prefix: "mods" drops "mods/" and everything below it, and would also drop
  // any other name starting with "mods".
  std::erase_if(base, [&](const auto& item) {
    return std::any_of(removed.begin(), removed.end(), [&](const auto& gone) { return item.first.starts_with(gone); });
  });
  // Changes apply after removal, so a removed folder can come back with new content.
  for (const auto& [name, content] : changes) base[name] = content;
  return base;
}

// Rebuilds the client and the pack before each test; the temporary folder override points
// temporary folders into the scratch folder, so tests can check that none are left behind.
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
  runtime::Runtime runtime_;  // whose workers take part in copying and placing many files
  // Declared after scratch_, so the scratch folder exists when this member is built from its path.
  TemporaryFolderOverride tmpdir_{scratch_.path() / "tmp"};
};

TEST_F(ClientCopy, BackupTakesTheFirstFreeNumber) {
  // A file of a backup's name takes the number too; a trailing separator names the same folder.
  const fs::path games = client().parent_path();
  fs::create_directories(games / ".zozevozezad_backup_0");
  fs::create_directories(games / ".zozevozezad_backup_2");
  write_file(games / ".zozevozezad_backup_3", "a file takes the name too");
  ASSERT_EQ(failure_of(backup_of(client(), runtime_)), "no error");
  // The trailing separator must still name the same client, so this second backup takes number 4
  // rather than failing or taking a new name.
  ASSERT_EQ(failure_of(backup_of(client() / "", runtime_)), "no error");
  // Number 1 was the lowest free one; 0 and 2 are folders and 3 is a file.
  EXPECT_EQ(tree_of(games / ".zozevozezad_backup_1"), installed);
  EXPECT_EQ(tree_of(games / ".zozevozezad_backup_4"), installed);
}

TEST_F(ClientCopy, FolderWithoutANameCannotBeBackedUp) {
  // "/" has neither a folder name nor a parent, so no backup name can be formed from it.
  EXPECT_EQ(failure_of(backup_of("/", runtime_)),
            "Failed backup: Cannot name a backup after \"/\": it has no folder name or no parent folder");
}

TEST_F(ClientCopy, BackupCopiesTheWholeFolderBesideItAndLeavesNoTemporaryFolder) {
  logging::testing::CapturedLines log;
  ASSERT_EQ(failure_of(backup_of(client(), runtime_)), "no error");
  ASSERT_EQ(failure_of(backup_of(client(), runtime_)), "no error");
  const fs::path games = client().parent_path();
  EXPECT_EQ(tree_of(games / ".zozevozezad_backup_0"), installed);
  EXPECT_EQ(tree_of(games / ".zozevozezad_backup_1"), installed);
  EXPECT_EQ(tree_of(client()), installed);
  // The backups are made straight beside the client, and the temporary folder ends up empty.
  EXPECT_TRUE(is_empty_folder(temporary_folder()));
  EXPECT_EQ(names_in(games), (std::set<std::string>{".zozevozezad", ".zozevozezad_backup_0", ".zozevozezad_backup_1"}));
  const std::string line = "Making backup of " + quoted(client());
  EXPECT_EQ(log.lines(), (std::vector<logging::testing::Line>{{logging::Level::Info, "virovudized::backup", line},
                                                              {logging::Level::Info, "virovudized::backup", line}}));
}

#ifndef _WIN32
// Folder links and a pipe in the tree: a Windows user needs a right of its own for such links.
TEST_F(ClientCopy, BackupTakesLinkedFoldersWholeAndAFailedOneLeavesNothing) {
  // saves leads out of the tree, shortcut into it, loop back to the folder it lies in; a pipe cannot be copied.
  const fs::path games = client().parent_path();
  write_file(scratch_.path() / "elsewhere" / "world.dat", "progress elsewhere");
  fs::remove_all(client() / "saves");
  // saves now links out of the tree; `whole` expects the backup to hold its content as an ordinary
  // folder, while shortcut shows a link into the tree copied whole as well.
  fs::create_directory_symlink(scratch_.path() / "elsewhere", client() / "saves");
  fs::create_directory_symlink(client() / "mods", client() / "shortcut");
  Tree whole = with(installed, {{"saves/", ""}, {"saves/world.dat", "progress elsewhere"}, {"shortcut/", ""},
                                {"shortcut/shared.jar", "old shared"}, {"shortcut/extra.jar", "player's mod"}},
                    {"saves/"});
  ASSERT_EQ(failure_of(backup_of(client(), runtime_)), "no error");
  EXPECT_EQ(tree_of(games / ".zozevozezad_backup_0"), whole);
  // Removed so each failing case below can check that no backup folder is left at all.
  fs::remove_all(games / ".zozevozezad_backup_0");

  struct Case {
    fs::path spoiled;
    std::function<void(const fs::path&)> spoil;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {client() / "asm" / "loop", [&](const fs::path& at) { fs::create_directory_symlink(client() / "asm", at); },
       "Failed backup: Too many levels of symbolic links (os error 40)"},
      {client() / "scripts" / "pipe", [&](const fs::path& at) { ASSERT_TRUE(run("mkfifo " + shell_quoted(at))); },
       "Failed backup: Path " + quoted(client() / "scripts" / "pipe") + " is not a file!"},
  };
  for (const auto& c : cases) {
    c.spoil(c.spoiled);
    // tree_of_links records the loop as a link instead of entering it, so the client can be
    // compared before and after.
    const Tree before = tree_of_links(client());
    EXPECT_EQ(failure_of(backup_of(client(), runtime_)), c.failure);
    // A failed backup leaves no partial backup folder beside the client.
    EXPECT_EQ(names_in(games), std::set<std::string>{".zozevozezad"});
    EXPECT_EQ(tree_of_links(client()), before);
    // Each spoiler is undone, so the next case fails only for its own reason.
    fs::remove(c.spoiled);
  }
}
#endif

TEST_F(ClientCopy, BackupKeepsTheOldContentOfEveryModesCopy) {
  // The files a copy takes out of the client folder share their content with the backup until the
  // copy has replaced or removed them; afterwards no client file shares its content with the backup.
  using Copy = std::function<std::expected<void, virovudized::LauncherError>()>;
  struct Case {
    const char* name;
    virovudized::ClientInstall how;
    Copy copy;
    Tree client_after;
  };
  const std::vector<Case> cases = {
      {"full", virovudized::ClientInstall::Full, [&] { return virovudized::full_copy(source(), client(), nothing_more, runtime_); }, pack},
      {"major", virovudized::ClientInstall::Major, [&] { return virovudized::major_copy(source(), client(), runtime_); },
       with(installed, pack, {"asm", "mods", "scripts", "servers.dat", "start.sh"})},
      {"minor", virovudized::ClientInstall::Minor, [&] { return virovudized::minor_copy(source(), client(), runtime_); },
       with(installed, pack)},
  };
  for (const auto& c : cases) {
    // Each case starts from freshly built trees, since the previous copy changed them.
    fs::remove_all(scratch_.path() / "games");
    fs::remove_all(scratch_.path() / "unpacked");
    make_tree(client(), installed);
    make_tree(source(), pack);
    // The files this mode will replace or remove; the backup is given them, and every mode here
    // has some.
    const auto leaving = virovudized::files_leaving(c.how, source(), client());
    EXPECT_FALSE(leaving.empty()) << c.name;
    auto record = virovudized::install::Record::begin(client(), virovudized::client_entries());
    ASSERT_TRUE(record) << c.name;
    ASSERT_EQ(failure_of(record->make_backup(leaving, runtime_)), "no error") << c.name;
    ASSERT_EQ(failure_of(c.copy()), "no error") << c.name;
    record->finish();
    EXPECT_EQ(tree_of(client()), c.client_after) << c.name;
    // Every client file is overwritten in place; had any still shared its content with the backup,
    // the backup would no longer equal `installed`.
    for (const auto& [name, content] : tree_of(client()))
      if (!name.ends_with("/")) write_file(client() / name, "changed by the game");
    EXPECT_EQ(tree_of(client().parent_path() / ".zozevozezad_backup_0"), installed) << c.name;
    EXPECT_EQ(names_in(client().parent_path()), (std::set<std::string>{".zozevozezad", ".zozevozezad_backup_0"})) << c.name;
  }
}

TEST_F(ClientCopy, NamesOutsideTheClientFolderNeverShareDataWithTheBackup) {
  // Players share one config folder between installs through a link, and mod managers keep
  // second names of mods in a cache of their own.
  const fs::path outside = scratch_.path() / "shared by the player";
  struct Case {
    const char* name;
    virovudized::ClientInstall how;
    std::function<void()> prepare;
    fs::path outside_file;
    fs::path backed_up_as;
  };
  const std::vector<Case> cases = {
      {"config linked to a folder outside, major copy", virovudized::ClientInstall::Major,
       [&] {
         write_file(outside / "config" / "c.cfg", "player's config");
         fs::create_directory_symlink(outside / "config", client() / "config");
       },
       outside / "config" / "c.cfg", fs::path("config") / "c.cfg"},
      {"mod with a second name outside, minor copy", virovudized::ClientInstall::Minor,
       [&] {
         fs::create_directories(outside);
         fs::create_hard_link(client() / "mods" / "shared.jar", outside / "shared.jar");
       },
       outside / "shared.jar", fs::path("mods") / "shared.jar"},
  };
  for (const auto& c : cases) {
    if (windows && c.how == virovudized::ClientInstall::Major) continue;  // folder links need a right of their own there
    fs::remove_all(scratch_.path() / "games"), fs::remove_all(scratch_.path() / "unpacked"), fs::remove_all(outside);
    make_tree(client(), installed);
    make_tree(source(), pack);
    c.prepare();
    const std::string before = read_file(c.outside_file);
    const auto leaving = virovudized::files_leaving(c.how, source(), client());
    // The file reached from outside must be among those leaving, so the case really tests sharing
    // for a file that also has a name outside.
    ASSERT_TRUE(leaving.contains(platform::utf8_of(c.backed_up_as))) << c.name;
    auto record = virovudized::install::Record::begin(client(), virovudized::client_entries());
    ASSERT_TRUE(record) << c.name;
    auto backup = record->make_backup(leaving, runtime_);
    ASSERT_EQ(failure_of(backup), "no error") << c.name;
    const auto copied = c.how == virovudized::ClientInstall::Major ? virovudized::major_copy(source(), client(), runtime_)
                                                                   : virovudized::minor_copy(source(), client(), runtime_);
    ASSERT_EQ(failure_of(copied), "no error") << c.name;
    record->finish();
    // Writing through the outside name after the install must not reach the backup's copy.
    write_file(c.outside_file, "changed outside");
    EXPECT_EQ(read_file(*backup / c.backed_up_as), before) << c.name;
  }
}

TEST_F(ClientCopy, FullCopyKeepsTheOldFolderUntilTheNewOneIsComplete) {
  std::optional<Tree> seen_client, seen_fresh;
  // Runs as full_copy's last step before its commit: it records the old client, which must still
  // be in place, and writes a state file into the new folder.
  const auto look = [&](const fs::path& fresh) -> std::expected<void, virovudized::LauncherError> {
    seen_client = tree_of(client());
    write_file(fresh / ".virovudized", "client = \"2.0.0\"\n");
    seen_fresh = tree_of(fresh);
    return {};
  };
  ASSERT_EQ(failure_of(virovudized::full_copy(source(), client(), look, runtime_)), "no error");
  // The old client was untouched while the new folder was being built.
  EXPECT_EQ(seen_client, installed);
  EXPECT_EQ(seen_fresh, with(pack, {{".virovudized", "client = \"2.0.0\"\n"}}));
  EXPECT_EQ(tree_of(client()), *seen_fresh);
  EXPECT_EQ(names_in(client().parent_path()), std::set<std::string>{".zozevozezad"});

  // A failing last step must leave the previous client exactly as it was, with no extra folder
  // beside it.
  const auto refuse = [](const fs::path&) -> std::expected<void, virovudized::LauncherError> {
    return std::unexpected(virovudized::LauncherError::NoClientLink{});
  };
  // Rebuilds the pack, so the second copy does not depend on what the first left in the source
  // folder.
  make_tree(source(), pack);
  EXPECT_EQ(failure_of(virovudized::full_copy(source(), client(), refuse, runtime_)), "There is no client link found in server response");
  EXPECT_EQ(tree_of(client()), *seen_fresh);
  EXPECT_EQ(names_in(client().parent_path()), std::set<std::string>{".zozevozezad"});
}

TEST_F(ClientCopy, NoClientFolderMakesNoBackup) {
  // With the client gone, the backup must fail and create nothing beside it or in the temporary
  // folder.
  fs::remove_all(client());
  EXPECT_EQ(failure_of(backup_of(client(), runtime_)),
            "Failed backup: Path \"" + codec::plain_path(client()) + "\" does not exist or you don't have access!");
  EXPECT_EQ(tree_of(client().parent_path()), Tree{});
  EXPECT_TRUE(is_empty_folder(temporary_folder()));
}

TEST_F(ClientCopy, FullCopyLeavesExactlyThePackWithoutTheStateFile) {
  logging::testing::CapturedLines log;
  ASSERT_EQ(failure_of(virovudized::full_copy(source(), client(), nothing_more, runtime_)), "no error");
  // nothing_more writes no state file, so the client becomes exactly the pack, losing the player's
  // files and the old .virovudized.
  EXPECT_EQ(tree_of(client()), pack);
  EXPECT_EQ(log.lines(), (std::vector<logging::testing::Line>{
                             {logging::Level::Info, "virovudized::update",
                              "Performing full copy of client from " + quoted(source()) + " to " + quoted(client())}}));
}

TEST_F(ClientCopy, FullCopyCreatesAMissingClientFolderWithItsParents) {
  // Two missing parent levels, which full_copy creates.
  const fs::path fresh = scratch_.path() / "new" / "place" / ".zozevozezad";
  ASSERT_EQ(failure_of(virovudized::full_copy(source(), fresh, nothing_more, runtime_)), "no error");
  EXPECT_EQ(tree_of(fresh), pack);
}

TEST_F(ClientCopy, MajorCopyReplacesTheClientEntriesAndKeepsThePlayersFiles) {
  logging::testing::CapturedLines log;
  ASSERT_EQ(failure_of(virovudized::major_copy(source(), client(), runtime_)), "no error");
  // Client entries not in the pack, scripts and start.sh, disappear; saves, options.txt and the
  // state file stay; config and start.bat arrive.
  EXPECT_EQ(tree_of(client()), with(installed, pack, {"asm", "mods", "scripts", "servers.dat", "start.sh"}));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Performing major copy of client from " + quoted(source()) + " to " +
                                                     quoted(client())});
}

TEST_F(ClientCopy, MinorCopyMergesOverwritingFilesAndRemovesNothing) {
  logging::testing::CapturedLines log;
  ASSERT_EQ(failure_of(virovudized::minor_copy(source(), client(), runtime_)), "no error");
  // Pack files overwrite installed ones and new ones are added, while scripts and start.sh stay
  // because nothing is removed.
  EXPECT_EQ(tree_of(client()), with(installed, pack));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Performing minor copy of client from " + quoted(source()) + " to " +
                                                     quoted(client())});
}

TEST_F(ClientCopy, PackWithoutTheClientFolder) {
  const fs::path missing = scratch_.path() / "unpacked" / "other";
  // A missing pack folder is no error for minor copy, which then changes nothing.
  EXPECT_EQ(failure_of(virovudized::minor_copy(missing, client(), runtime_)), "no error");
  EXPECT_EQ(tree_of(client()), installed);
  EXPECT_EQ(failure_of(virovudized::major_copy(missing, client(), runtime_)), "no error");
  // Major copy still removes the client entries even with nothing to put in their place.
  EXPECT_EQ(tree_of(client()), with(installed, {}, {"asm", "mods", "scripts", "servers.dat", "start.sh"}));
  const Tree after_major = tree_of(client());
  // Full copy fails at its backup step and leaves the client as major copy left it.
  EXPECT_EQ(failure_of(virovudized::full_copy(missing, client(), nothing_more, runtime_)),
            "Failed backup: " + os_error_text(os_codes.not_found, "No such file or directory (os error 2)"));
  EXPECT_EQ(tree_of(client()), after_major);
  EXPECT_EQ(names_in(client().parent_path()), std::set<std::string>{".zozevozezad"});
}

TEST_F(ClientCopy, CopyingClientItemsOntoAnExistingFileWithoutOverwriteFails) {
  // With an empty fourth argument, copying onto an existing client file is refused; the error
  // names asm/a.bin, which both trees hold.
  const auto copied = virovudized::copy_client_items(source(), client(), virovudized::client_entries(), {}, runtime_);
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error().message(), "Path \"" + (client() / "asm" / "a.bin").string() + "\" is exist");
}

}  // namespace
