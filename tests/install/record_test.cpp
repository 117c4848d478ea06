#include "install/record.hpp"

#include <gtest/gtest.h>

#include <set>

#include "platform/file_system.hpp"
#include "platform/run_identity.hpp"
#include "runtime/runtime.hpp"
#include "support/scratch.hpp"

namespace {

using namespace testsupport;
using namespace virovudized;
using Tree = std::map<std::string, std::string>;

TEST(InstallPlace, ARelativeNameLiesInTheWorkingFolderAndARootHasNoPlace) {
  struct Case {
    fs::path client_folder;
    fs::path parent;
    fs::path name;
  };
  const std::vector<Case> cases = {
      {"game", ".", "game"},          {"game/", ".", "game"},       {"./game", ".", "game"},
      {"../st", "..", "st"},          {"a b/spiel ü", "a b", "spiel ü"}, {"/games/.zozevozezad/", "/games", ".zozevozezad"},
  };
  for (const auto& c : cases) {
    const auto place = install::place_of(c.client_folder);
    ASSERT_TRUE(place.has_value()) << c.client_folder;
    EXPECT_EQ(place->parent, c.parent) << c.client_folder;
    EXPECT_EQ(place->name, c.name) << c.client_folder;
  }
  for (const fs::path unnamed : {"/", ".", ".."}) EXPECT_FALSE(install::place_of(unnamed).has_value()) << unnamed;
}

const std::string marker = ".virovudized-work";

// This run's identity with its start time replaced: a run with this process id that has ended.
std::string ended_run() {
  const std::string run = platform::this_run().value();
  return run.substr(0, run.rfind(' ') + 1) + "1";
}

// The client entries the tests' installs write into.
const std::vector<std::string> entries = {"mods", "config"};

class InstallRecord : public testing::Test {
 protected:
  fs::path games() const { return scratch_.path() / "games"; }
  fs::path client() const { return games() / ".zozevozezad"; }
  fs::path backup() const { return games() / ".zozevozezad_backup_0"; }
  install::Place place() const { return install::place_of(client()).value(); }

  // A folder of a work name beside the client folder whose marker holds `run` (no marker: none).
  void leave_work_folder(const std::string& name, std::optional<std::string> run) {
    fs::create_directories(games() / name / ".zozevozezad");
    write_file(games() / name / ".zozevozezad" / "half.jar", "half");
    if (run) write_file(games() / name / marker, *run + (run->empty() ? "" : "\n"));
  }

  // What an install stopped between its backup and its end leaves: the backup, whose mods/a.jar and
  // start.sh are further names of the client's, and a replacement's temporary file.
  void leave_shared_install(const std::string& run) {
    make_tree(client(), client_files);
    make_tree(backup(), client_files);
    for (const char* name : {"mods/a.jar", "start.sh"}) {
      fs::remove(backup() / name);
      fs::create_hard_link(client() / name, backup() / name);
    }
    write_file(client() / "mods" / ".b.jar.virovudized-xY9z8W.tmp", "half a mod");
    leave_work_folder(".zozevozezad.virovudized-shared-AbC123", run);
  }

  std::uint64_t names_of(const std::string& name) const { return platform::file_identity(client() / name)->names; }

  const Tree client_files = {{"start.sh", "old start"}, {"mods/", ""}, {"mods/a.jar", "old mod"}, {"saves/", ""},
                             {"saves/w.dat", "progress"}, {".virovudized", "client = \"1.6.0\"\n"}};
  ScratchFolder scratch_;
  runtime::Runtime runtime_;  // whose workers take part in copying many files
};

TEST_F(InstallRecord, AWorkFolderNamesItsRunAndGoesWhenReleased) {
  fs::create_directories(games());
  fs::path made;
  {
    auto folder = install::make_work_folder(place(), install::Work::New);
    ASSERT_TRUE(folder.has_value());
    made = folder->path();
    EXPECT_TRUE(made.filename().string().starts_with(".zozevozezad.virovudized-new-")) << made;
    EXPECT_EQ(names_in(made), std::set<std::string>{marker});
    EXPECT_EQ(read_file(made / marker), platform::this_run().value() + "\n");
    // This run goes on, so no repair takes its folder.
    ASSERT_TRUE(install::repair(client(), entries));
    EXPECT_TRUE(fs::exists(made / marker));
  }
  EXPECT_FALSE(fs::exists(made));
}

TEST_F(InstallRecord, RepairRemovesOnlyWhatEndedRunsLeftAndNeverAUsersFolder) {
  const Tree client_before = {{"mods/", ""}, {"mods/a.jar", "mod"}, {"saves/", ""}, {"saves/w.dat", "progress"},
                              {".virovudized", "client = \"1.6.0\"\n"}};
  make_tree(client(), client_before);
  // Left by ended runs: one of each kind, one of an earlier version (a marker naming no run), one
  // killed before its marking (still empty), and the temporary file of a replaced state file.
  leave_work_folder(".zozevozezad.virovudized-backup-AbC123", ended_run());
  leave_work_folder(".zozevozezad.virovudized-new-AbC123", ended_run());
  leave_work_folder(".zozevozezad.virovudized-old-AbC123", "");
  fs::create_directories(games() / ".zozevozezad.virovudized-old-Kill3d");
  write_file(client() / "..virovudized.virovudized-AbC123.tmp", "client = ");
  // The user's own: look-alike names, and folders of a work name without the marker.
  const std::set<std::string> users = {
      ".zozevozezad.old-backup", ".zozevozezad.new-AbC123", ".zozevozezad.backup-241216", "client.backup-241216",
      ".zozevozezad.virovudized-new-AbC12", ".zozevozezad.virovudized-old-AbC1234", "other.virovudized-new-AbC123",
      ".zozevozezad.virovudized-backup-Mine01",
  };
  for (const auto& name : users) write_file(games() / name / "mine.txt", "the user's");
  write_file(client() / "saves" / ".w.dat.virovudized-AbC123.tmp", "the user's: saves are not written by the launcher");
  write_file(client() / "mods" / "b.jar.virovudized-AbC123.tmp", "not a hidden name");

  ASSERT_TRUE(install::repair(client(), entries));
  std::set<std::string> expected = users;
  expected.insert(".zozevozezad");
  EXPECT_EQ(names_in(games()), expected);
  Tree client_after = client_before;
  client_after["saves/.w.dat.virovudized-AbC123.tmp"] = "the user's: saves are not written by the launcher";
  client_after["mods/b.jar.virovudized-AbC123.tmp"] = "not a hidden name";
  EXPECT_EQ(tree_of(client()), client_after);
  for (const auto& name : users) EXPECT_EQ(read_file(games() / name / "mine.txt"), "the user's") << name;
}

TEST_F(InstallRecord, RepairUndoesTheSharingOfAnEndedInstallAndLeavesARunningOnesAlone) {
  struct Case {
    const char* name;
    std::string run;
    bool repaired;
  };
  const std::vector<Case> cases = {
      {"ended run", ended_run(), true},
      {"earlier version's mark", "", true},
      {"running run", platform::this_run().value(), false},
  };
  for (const auto& c : cases) {
    fs::remove_all(games());
    leave_shared_install(c.run);

    ASSERT_TRUE(install::repair(client(), entries)) << c.name;
    EXPECT_EQ(fs::exists(games() / ".zozevozezad.virovudized-shared-AbC123"), !c.repaired) << c.name;
    EXPECT_EQ(fs::exists(client() / "mods" / ".b.jar.virovudized-xY9z8W.tmp"), !c.repaired) << c.name;
    for (const char* name : {"mods/a.jar", "start.sh"}) EXPECT_EQ(names_of(name), c.repaired ? 1u : 2u) << c.name << ": " << name;
    if (!c.repaired) continue;
    for (const auto& [name, content] : tree_of(client()))
      if (!name.ends_with("/")) write_file(client() / name, "changed by the game");
    EXPECT_EQ(tree_of(backup()), client_files) << c.name;
    EXPECT_EQ(read_file(client() / "saves" / "w.dat"), "changed by the game") << c.name;
  }
}

TEST_F(InstallRecord, AnInstallNotFinishedGivesSharedFilesCopiesOfTheirOwnAndLeavesNothingBeside) {
  for (const bool finished : {false, true}) {
    fs::remove_all(games());
    make_tree(client(), client_files);
    fs::path made_backup;
    {
      auto record = install::Record::begin(client(), entries);
      ASSERT_TRUE(record);
      // While it goes on, its mark names this run, and a repair beside it touches nothing of it.
      std::set<std::string> marks;
      for (const auto& name : names_in(games()))
        if (name.starts_with(".zozevozezad.virovudized-shared-")) marks.insert(name);
      ASSERT_EQ(marks.size(), 1u);
      EXPECT_EQ(read_file(games() / *marks.begin() / marker), platform::this_run().value() + "\n");
      auto backup = record->make_backup({(fs::path("mods") / "a.jar").string(), "start.sh"}, runtime_);  // as the system writes them
      ASSERT_TRUE(backup) << backup.error().message();
      made_backup = *backup;
      EXPECT_EQ(names_of("mods/a.jar"), 2u);
      write_file(client() / "mods" / ".a.jar.virovudized-AbC123.tmp", "a replacement cut short");
      ASSERT_TRUE(install::repair(client(), entries));
      EXPECT_EQ(names_of("mods/a.jar"), 2u);
      EXPECT_TRUE(fs::exists(client() / "mods" / ".a.jar.virovudized-AbC123.tmp"));
      if (finished) {  // as the install would have: its replacements take the shared files' place
        for (const char* name : {"mods/a.jar", "start.sh"}) {
          fs::remove(client() / name);
          write_file(client() / name, "new");
        }
        fs::remove(client() / "mods" / ".a.jar.virovudized-AbC123.tmp");
        record->finish();
      }
    }
    EXPECT_EQ(made_backup, backup());
    EXPECT_EQ(names_in(games()), (std::set<std::string>{".zozevozezad", ".zozevozezad_backup_0"})) << finished;
    EXPECT_FALSE(fs::exists(client() / "mods" / ".a.jar.virovudized-AbC123.tmp")) << finished;
    for (const auto& [name, content] : tree_of(client())) {
      if (name.ends_with("/")) continue;
      EXPECT_EQ(names_of(name), 1u) << finished << ": " << name;
      write_file(client() / name, "changed by the game");
    }
    EXPECT_EQ(tree_of(backup()), client_files) << finished;
  }
}

}  // namespace
