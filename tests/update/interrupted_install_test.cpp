// The launcher killed, or asked to end (interrupt, terminate, hang-up), at many points of an
// install: a rerun must finish the install as an uninterrupted run would, and leave nothing but the
// client folder and whole backups beside it. A run asked to end leaves no client file sharing its
// data with a backup.
#include <gtest/gtest.h>

#include <set>

#include "harness.hpp"
#include "platform/file.hpp"
#include "support/tmpfs_mount.hpp"
#include "support/zip_builder.hpp"
#include "test_server.hpp"
#include "yggdrasil/meta.hpp"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;
using Tree = std::map<std::string, std::string>;

const Tree pack = {
    {"start.sh", "#!/bin/sh\necho new\n"}, {"servers.dat", "new servers"},
    {"mods/", ""}, {"mods/a.jar", "new a"}, {"mods/b.jar", "new b"},
    {"config/", ""}, {"config/c.cfg", "new config"}, {"config/deep/", ""}, {"config/deep/d.cfg", "new d"},
    {"libraries/", ""}, {"libraries/l1.jar", "lib one"}, {"libraries/l2.jar", "lib two"},
};
const Tree old_client = {
    {"mods/", ""}, {"mods/a.jar", "old a"}, {"mods/extra.jar", "player's mod"},
    {"scripts/", ""}, {"scripts/s.js", "old script"}, {"start.sh", "#!/bin/sh\necho old\n"},
    {"saves/", ""}, {"saves/world/", ""}, {"saves/world/level.dat", "progress"}, {"options.txt", "fov=90"},
};

class InterruptedInstall : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path tree = box.root() / "pack";
    make_tree(tree / "zozevozezad-client", pack);
    ASSERT_TRUE(make_archive_with(ArchiveTool::ZipDeflate, tree, box.root() / "pack.zip"));
    server.serve_file("/client.zip", box.root() / "pack.zip");
  }

  void serve_client_version(const char* version) {
    yggdrasil::MetaPayload metadata;
    metadata.meta.client_version = semver::parse(version).value();
    const std::string client = server.base_url() + "/client.zip";
    metadata.meta.links.emplace().client = yggdrasil::PlatformLinks{client, client, client};
    server.serve_metadata(yggdrasil::write_meta_payload(metadata));
  }

  fs::path games() const { return box.root() / "games"; }
  fs::path client() const { return games() / ".zozevozezad"; }

  // Runs `update` with the kill switch: sent `signal` before call `kill_at`, or (0) counting the
  // calls. TMPDIR is the sandbox's own unless `temporary_folder` names another.
  e2e::RunResult update(long kill_at, const std::optional<fs::path>& temporary_folder, int signal = SIGKILL) const {
    e2e::RunOptions options;
    options.args = {"--auth-server", server.base_url(), "-d", client().string(), "update"};
    options.environment = {{"LD_PRELOAD", KILL_SWITCH_LIBRARY},
                           {"KILL_SWITCH_ROOT", games().string()},
                           {"KILL_SWITCH_COUNT", (box.root() / "calls").string()}};
    if (kill_at > 0) options.environment["KILL_SWITCH_AT"] = std::to_string(kill_at);
    if (signal != SIGKILL) options.environment["KILL_SWITCH_SIGNAL"] = std::to_string(signal);
    if (temporary_folder) options.environment["TMPDIR"] = temporary_folder->string();
    return box.run(options);
  }

  e2e::RunResult launch_offline() const {
    return box.run({.args = {"-d", client().string(), "launch", "--offline"}});
  }

  e2e::Sandbox box;
  test_server::Server server;
};

// Each file of the client folder as a kill left it: its content before or after the update in
// full; besides them only temporary files of replacements.
void expect_only_whole_files(const Tree& killed, const std::optional<Tree>& before, const Tree& after, const std::string& at) {
  for (const auto& [name, content] : killed) {
    if (name.ends_with("/")) continue;
    const bool old_content = before && before->contains(name) && before->at(name) == content;
    const bool new_content = after.contains(name) && after.at(name) == content;
    const bool known = (before && before->contains(name)) || after.contains(name);
    if (known) EXPECT_TRUE(old_content || new_content) << at << ": " << name << " holds \"" << content << "\"";
    else EXPECT_TRUE(platform::is_temporary_sibling(name)) << at << ": " << name;
  }
}

// The client files that are further names of a file (here: of a backup's).
std::vector<std::string> shared_files(const fs::path& client) {
  std::vector<std::string> shared;
  if (!fs::exists(client)) return shared;
  for (const auto& item : fs::recursive_directory_iterator(client))
    if (item.is_regular_file() && !item.is_symlink() && fs::hard_link_count(item.path()) > 1)
      shared.push_back(fs::relative(item.path(), client).string());
  return shared;
}

TEST_F(InterruptedInstall, ARerunAfterAKillAnywhereFinishesTheInstallAndLeavesNoStrays) {
  struct Case {
    const char* name;
    std::optional<Tree> before;  // the client folder before the update; none: no folder
    const char* server_version;
    bool temporary_folder_elsewhere;  // TMPDIR on another file system than the client folder
  };
  Tree installed = old_client;
  installed[".virovudized"] = "client = \"1.6.0\"\n";
  std::vector<Case> cases = {
      {"first install", std::nullopt, "1.6.0", false},
      {"minor", installed, "1.7.0", false},
      {"major", installed, "2.0.0", false},
  };
  TmpfsMount elsewhere(box.root() / "tmp-elsewhere");
  if (elsewhere.mounted()) {
    cases.push_back({"first install, TMPDIR elsewhere", std::nullopt, "1.6.0", true});
    cases.push_back({"minor, TMPDIR elsewhere", installed, "1.7.0", true});
    cases.push_back({"major, TMPDIR elsewhere", installed, "2.0.0", true});
  }
  for (const auto& c : cases) {
    serve_client_version(c.server_version);
    const auto temporary_folder = c.temporary_folder_elsewhere ? std::optional(elsewhere.path()) : std::nullopt;
    const auto reset = [&] {
      fs::remove_all(games());
      fs::create_directories(games());
      if (c.before) make_tree(client(), *c.before);
    };
    reset();
    std::error_code ignored;
    fs::remove(box.root() / "calls", ignored);
    const auto reference = update(0, temporary_folder);
    ASSERT_EQ(reference.exit_code, 0) << c.name << reference.err;
    const Tree finished = tree_of(client());
    ASSERT_TRUE(fs::exists(box.root() / "calls")) << c.name << reference.err;
    const long calls = std::stol(read_file(box.root() / "calls"));
    ASSERT_GT(calls, 0) << c.name;

    // Every point of a short run; of a longer one, points spread evenly from the first to the last.
    constexpr long most_points = 16;
    const std::string lock_file = ".zozevozezad.lock";
    const long points = std::min(calls, most_points);
    for (long point = 0; point < points; ++point) {
      const long kill_at = points == 1 ? 1 : 1 + (calls - 1) * point / (points - 1);
      // At each point a kill, and one of the end signals in turn (they share one handler).
      constexpr int end_signals[] = {SIGINT, SIGTERM, SIGHUP};
      for (const int signal : {SIGKILL, end_signals[point % 3]}) {
        const std::string at = c.name + std::string(", signal ") + std::to_string(signal) + " at call " + std::to_string(kill_at);
        reset();
        const auto stopped = update(kill_at, temporary_folder, signal);
        EXPECT_EQ(stopped.exit_code, 128 + signal) << at << stopped.err;
        expect_only_whole_files(tree_of(client()), c.before, finished, at);
        if (signal != SIGKILL) {
          EXPECT_EQ(shared_files(client()), std::vector<std::string>{}) << at;
        } else if (c.before) {  // the game is started only on files of their own, offline too
          const auto launched = launch_offline();
          EXPECT_EQ(launched.exit_code, 0) << at << launched.err;
          EXPECT_EQ(shared_files(client()), std::vector<std::string>{}) << at;
        }
        ASSERT_EQ(update(0, temporary_folder).exit_code, 0) << at;
        EXPECT_EQ(tree_of(client()), finished) << at;
        EXPECT_EQ(shared_files(client()), std::vector<std::string>{}) << at;
        // Beside the client folder only its lock file and backups, each a whole one; the first is of the
        // folder as it was.
        for (const auto& name : names_in(games())) {
          if (name == ".zozevozezad" || name == lock_file) continue;
          EXPECT_TRUE(name.starts_with(".zozevozezad_backup_")) << at << ": " << name;
        }
        if (c.before) EXPECT_EQ(tree_of(games() / ".zozevozezad_backup_0"), *c.before) << at;
        else EXPECT_EQ(names_in(games()), (std::set<std::string>{".zozevozezad", lock_file})) << at;
      }
    }
  }
}

}  // namespace
