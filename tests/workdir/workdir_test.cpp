/*
 * Tests the workdir helpers. place_of splits a client folder path into the folder it lies in and
 * its own name. make creates a marked work folder beside the client folder, which goes when its
 * handle ends unless detached. remove_leftovers clears what killed runs left, and the last test
 * checks that among look-alike folders and files of the user's only those leftovers go.
 */
#include "workdir/workdir.hpp"

#include <gtest/gtest.h>

#include <set>

#include "support/scratch.hpp"

namespace {

using namespace testsupport;
using namespace virovudized;
using Tree = std::map<std::string, std::string>;

TEST(WorkPlace, ARelativeNameLiesInTheWorkingFolderAndARootHasNoPlace) {
  struct Case {
    fs::path client_folder;
    fs::path parent;
    fs::path name;
  };
  // A trailing slash or a leading ./ leaves the name unchanged, and a bare relative name gets "."
  // as its parent.
  const std::vector<Case> cases = {
      {"game", ".", "game"},          {"game/", ".", "game"},       {"./game", ".", "game"},
      {"../st", "..", "st"},          {"a b/spiel ü", "a b", "spiel ü"}, {"/games/.zozevozezad/", "/games", ".zozevozezad"},
  };
  for (const auto& c : cases) {
    const auto place = workdir::place_of(c.client_folder);
    ASSERT_TRUE(place.has_value()) << c.client_folder;
    EXPECT_EQ(place->parent, c.parent) << c.client_folder;
    EXPECT_EQ(place->name, c.name) << c.client_folder;
  }
  // None of these has a last component to name a work folder after.
  for (const fs::path unnamed : {"/", ".", ".."}) EXPECT_FALSE(workdir::place_of(unnamed).has_value()) << unnamed;
}

class WorkFolders : public testing::Test {
 protected:
  fs::path games() const { return scratch_.path() / "games"; }
  fs::path client() const { return games() / ".zozevozezad"; }
  workdir::Place place() const { return workdir::place_of(client()).value(); }
  ScratchFolder scratch_;
};

TEST_F(WorkFolders, AWorkFolderIsMarkedAndGoesWhenReleased) {
  fs::create_directories(games());
  fs::path made;
  {
    // The work folder's name comes from the client folder's name and the kind, and the folder
    // holds only the marker file when made.
    auto folder = workdir::make(place(), workdir::Work::New);
    ASSERT_TRUE(folder.has_value());
    made = folder->path();
    EXPECT_TRUE(made.filename().string().starts_with(".zozevozezad.virovudized-new-")) << made;
    EXPECT_EQ(names_in(made), std::set<std::string>{".virovudized-work"});
  }
  EXPECT_FALSE(fs::exists(made));
}

TEST_F(WorkFolders, CleanUpRemovesOnlyWhatTheLauncherLeftAndNeverAUsersFolder) {
  // What killed runs leave: marked work folders of every kind, one killed before its marking
  // (still empty), and the temporary files of replacements in the client folder.
  const Tree client_before = {{"mods/", ""}, {"mods/a.jar", "mod"}, {"saves/", ""}, {"saves/w.dat", "progress"},
                              {".virovudized", "client = \"1.6.0\"\n"}};
  for (const auto& [name, content] : client_before)
    name.ends_with("/") ? (void)fs::create_directories(client() / name) : write_file(client() / name, content);
  for (const auto work : {workdir::Work::Backup, workdir::Work::New, workdir::Work::Old}) {
    auto left = workdir::make(place(), work);
    ASSERT_TRUE(left.has_value());
    write_file(left->path() / ".zozevozezad" / "half.jar", "half");
    // Once detached, the folder outlives its handle, so remove_leftovers finds it as a killed run
    // would leave it.
    left->detach();  // as a killed run leaves it
  }
  // An empty folder with a work name goes even without the mark, while the unmarked backup folder
  // below, which holds a file, stays.
  fs::create_directories(games() / ".zozevozezad.virovudized-old-Kill3d");
  write_file(client() / "..virovudized.virovudized-AbC123.tmp", "client = ");
  write_file(client() / "mods" / ".a.jar.virovudized-xY9z8W.tmp", "half a mod");
  // The user's own: look-alike names of every earlier form, and folders of a work name without the mark.
  const std::set<std::string> users = {
      ".zozevozezad.old-backup", ".zozevozezad.new-AbC123", ".zozevozezad.backup-241216", "client.backup-241216",
      ".zozevozezad.virovudized-new-AbC12", ".zozevozezad.virovudized-old-AbC1234", "other.virovudized-new-AbC123",
  };
  // Suffixes of five or seven characters, other prefixes and another folder's name make these
  // look-alikes, and each must keep its file.
  for (const auto& name : users) write_file(games() / name / "mine.txt", "the user's");
  write_file(games() / ".zozevozezad.virovudized-backup-Mine01" / "mine.txt", "the user's, no mark");
  // Temporary-looking files stay when their folder is not in the written list (saves) or when
  // their name is not hidden (b.jar).
  write_file(client() / "saves" / ".w.dat.virovudized-AbC123.tmp", "the user's: saves are not written by the launcher");
  write_file(client() / "mods" / "b.jar.virovudized-AbC123.tmp", "not a hidden name");

  std::set<std::string> expected = users;
  expected.insert({".zozevozezad", ".zozevozezad.virovudized-backup-Mine01"});
  Tree client_after = client_before;
  client_after["saves/.w.dat.virovudized-AbC123.tmp"] = "the user's: saves are not written by the launcher";
  client_after["mods/b.jar.virovudized-AbC123.tmp"] = "not a hidden name";
  // Only temporary files below these folders and at the client folder's top count as the
  // launcher's; config need not exist.
  const std::vector<std::string> written = {"mods", "config"};
  workdir::remove_leftovers(client(), written);
  EXPECT_EQ(names_in(games()), expected);
  EXPECT_EQ(tree_of(client()), client_after);
  for (const auto& name : users) EXPECT_EQ(read_file(games() / name / "mine.txt"), "the user's") << name;
}

}  // namespace
