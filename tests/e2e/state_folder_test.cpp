// One state folder as several runs and damaged paths meet it: runs take turns on it, and an empty
// or damaged state path ends the command before the client pack is fetched.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <sstream>

#include "harness.hpp"
#include "support/lock_holder.hpp"
#include "support/zip_builder.hpp"
#include "test_server.hpp"
#include "yggdrasil/meta.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::HasSubstr;
using testsupport::LockHolder;

// Fixture for every test below: each test gets a fresh Sandbox and server, and SetUp serves a
// zipped pack with a start script and a 256 KiB mod at /client.zip, plus metadata that offers
// client 1.6.0.
class StateFolderRuns : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path tree = box.root() / "pack";
    write_file(tree / "zozevozezad-client" / "start.sh", "#!/bin/sh\necho started\n");
    // 256 KiB of 'm', compared byte for byte after the concurrent first install to show no run
    // left a partly copied file.
    write_file(tree / "zozevozezad-client" / "mods" / "a.jar", std::string(256 * 1024, 'm'));
    const fs::path archive = box.root() / "pack.zip";
    ASSERT_TRUE(testsupport::make_archive_with(testsupport::ArchiveTool::PythonDeflate, tree, archive));
    server.serve_file("/client.zip", archive);

    yggdrasil::MetaPayload metadata;
    metadata.meta.client_version = semver::parse("1.6.0").value();
    const std::string client = server.base_url() + "/client.zip";
    // emplace creates the links record; the same archive URL fills all three platform slots, so
    // whichever platform the run picks it fetches this pack.
    metadata.meta.links.emplace().client = yggdrasil::PlatformLinks{client, client, client};
    server.serve_metadata(yggdrasil::write_meta_payload(metadata));
  }

  // Arguments in `before` go ahead of the fixed ones, e.g. update({"--data", p}) runs `--data p
  // --auth-server URL update`.
  RunResult update(std::vector<std::string> before = {}) const {
    RunOptions options;
    options.args = std::move(before);
    options.args.insert(options.args.end(), {"--auth-server", server.base_url(), "update"});
    return box.run(options);
  }

  // Records version 1.5.0 and an old.jar, so the next update sees an older client and must move it
  // to backup(0) before installing 1.6.0.
  void install_older_client() const {
    write_file(client_folder() / ".virovudized", "client = \"1.5.0\"\n");
    write_file(client_folder() / "mods" / "old.jar", "old");
  }

  fs::path client_folder() const { return box.executable_folder() / ".zozevozezad"; }
  // The n-th backup sits beside the client folder, e.g. backup(0) is ".zozevozezad_backup_0".
  fs::path backup(int n) const { return box.executable_folder() / (".zozevozezad_backup_" + std::to_string(n)); }

  Sandbox box;
  test_server::Server server;
};

TEST_F(StateFolderRuns, UpdateWaitsOnceForTheRunHoldingTheFolderWhetherItEndsOrIsKilled) {
  const std::string waiting =
      "INFO  virovudized::state] Waiting for another launcher run to finish with \"" + client_folder().string() + "\"";
  for (const auto end : {LockHolder::End::Exits, LockHolder::End::Killed}) {
    // Both passes must start from the same old install; without clearing, the second pass would
    // find 1.6.0 already installed and backup(0) taken.
    fs::remove_all(client_folder()), fs::remove_all(backup(0));
    install_older_client();
    // The holder takes the lock file beside the client folder, under the resolved executable
    // folder, and `end` picks whether it lets go by exiting or by being killed; the update must
    // wait in both cases.
    const LockHolder holder(fs::weakly_canonical(box.executable_folder()) / ".zozevozezad.lock", end);
    const auto result = update();
    EXPECT_EQ(result.exit_code, 0);
    const auto lines = log_lines(result.err);
    // Exactly one waiting line, not one per retry, and it must come before the update starts.
    EXPECT_EQ(std::ranges::count(lines, waiting), 1) << result.err;
    EXPECT_LT(std::ranges::find(lines, waiting) - lines.begin(),
              std::ranges::find(lines, "INFO  virovudized::update] Updating to version 1.6.0") - lines.begin());
    EXPECT_EQ(read_file(client_folder() / ".virovudized"), "client = \"1.6.0\"\n");
    EXPECT_EQ(read_file(backup(0) / "mods" / "old.jar"), "old");
    // The backup is a copy of the old client only; no lock file may be carried into it.
    for (const auto& entry : fs::recursive_directory_iterator(backup(0)))
      EXPECT_NE(entry.path().extension(), ".lock") << entry.path();
  }
}

TEST_F(StateFolderRuns, ADryUpdateNeitherWaitsForTheFolderNorLeavesALockFile) {
  RunOptions options;
  options.args = {"--auth-server", server.base_url(), "update", "--dry"};
  const fs::path lock_file = fs::weakly_canonical(box.executable_folder()) / ".zozevozezad.lock";
  const auto fresh = box.run(options);
  EXPECT_EQ(fresh.exit_code, 0) << fresh.err;
  // A dry run on an empty folder creates neither the lock file nor the client folder.
  EXPECT_FALSE(fs::exists(lock_file));
  EXPECT_FALSE(fs::exists(client_folder()));

  install_older_client();
  // The lock is held while the second dry run runs, so any wait would show up in its log.
  const LockHolder holder(lock_file, LockHolder::End::Exits);
  const auto beside_a_busy_run = box.run(options);
  EXPECT_EQ(beside_a_busy_run.exit_code, 0) << beside_a_busy_run.err;
  EXPECT_THAT(beside_a_busy_run.err, testing::Not(HasSubstr("Waiting for another launcher run")));
  EXPECT_THAT(beside_a_busy_run.err, HasSubstr("Dry run, unpacked client is located at"));
}

TEST_F(StateFolderRuns, TwoUpdatesAtOnceMakeOneBackupAndOneInstall) {
  install_older_client();
  // Both runs start at once on their own threads against the same folder; which one installs is
  // not fixed, so the checks below only count.
  auto first = std::async(std::launch::async, [&] { return update(); });
  auto second = std::async(std::launch::async, [&] { return update(); });
  const RunResult results[] = {first.get(), second.get()};
  int installs = 0;
  for (const auto& result : results) {
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_THAT(result.err, testing::Not(HasSubstr("ERROR")));
    // The bool adds 1 for each run that logged an install; the other run must see 1.6.0 already
    // there.
    installs += result.err.find("Updating to version 1.6.0") != std::string::npos;
  }
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(read_file(backup(0) / "mods" / "old.jar"), "old");
  EXPECT_EQ(read_file(backup(0) / ".virovudized"), "client = \"1.5.0\"\n");
  // No second backup: the run that went second did not back up the fresh 1.6.0 install.
  EXPECT_FALSE(fs::exists(backup(1)));
  EXPECT_EQ(read_file(client_folder() / ".virovudized"), "client = \"1.6.0\"\n");
}

TEST_F(StateFolderRuns, FirstInstallsAtOnceUnderMissingFoldersTakeTurns) {
  // None of these folders exist yet, and the path holds a space and a non-ASCII name.
  const fs::path parent = box.root() / "X" / "a b" / "é";
  const fs::path client = parent / "client";
  std::vector<std::future<RunResult>> runs;
  // The lambda captures `client` by reference; every future is joined in the loop below before
  // `client` goes out of scope.
  for (int run = 0; run < 4; ++run) runs.push_back(std::async(std::launch::async, [&] { return update({"--data", client.string()}); }));
  int installs = 0;
  for (auto& run : runs) {
    const RunResult result = run.get();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_THAT(result.err, testing::Not(HasSubstr("ERROR"))) << result.err;
    installs += result.err.find("Updating to version 1.6.0") != std::string::npos;
  }
  EXPECT_EQ(installs, 1);
  std::set<std::string> beside;
  for (const auto& item : fs::directory_iterator(parent)) beside.insert(item.path().filename().string());
  // Only the client and its lock file remain beside it: no temporary or backup folders are left by
  // any of the four runs.
  EXPECT_EQ(beside, (std::set<std::string>{"client", ".client.lock"}));
  EXPECT_EQ(read_file(client / ".virovudized"), "client = \"1.6.0\"\n");
  EXPECT_EQ(read_file(client / "mods" / "a.jar"), std::string(256 * 1024, 'm'));
}

TEST_F(StateFolderRuns, EmptyOrDamagedStatePathEndsTheUpdateBeforeTheDownload) {
  const fs::path location = box.executable_folder() / ".zarvolocation";
  const std::string in_location = "location file \"" + location.string() + "\" ";
  const std::string rewrite = " (give the state folder with --data to rewrite it)";
  struct Case {
    std::vector<std::string> before;
    std::string location_text;
    std::string reason;
  };
  const Case cases[] = {
      {{"--data="}, client_folder().string(), "the state folder given with --data is empty"},
      {{}, "", in_location + "is empty" + rewrite},
      {{}, std::string("/games\0/x", 9), in_location + "holds a NUL character" + rewrite},
  };
  for (const auto& c : cases) {
    write_file(location, c.location_text);
    const auto result = update(c.before);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(log_lines(result.err), Contains("ERROR virovudized_cli] State directory is invalid: " + c.reason));
    // A rejected location file is left as it was.
    EXPECT_EQ(read_file(location), c.location_text);
  }
  // Checked once after all three cases, so no case fetched the pack.
  EXPECT_EQ(server.requests_to("/client.zip").size(), 0u);
  EXPECT_FALSE(fs::exists(client_folder()));
}

TEST_F(StateFolderRuns, AFifoAsLocationOrStateFileFailsAtOnceInEveryCommandThatReadsIt) {
  const fs::path location = box.executable_folder() / ".zarvolocation";
  const fs::path state_file = client_folder() / ".virovudized";
  struct Case {
    fs::path fifo;
    std::string error;
  };
  const Case cases[] = {
      {location, "State directory is invalid: location file \"" + location.string() +
                     "\" cannot be read: not a regular file (give the state folder with --data to rewrite it)"},
      {state_file, "Launcher information file error: Failed to load from file: not a regular file"},
  };
  const std::vector<std::string> commands[] = {{"update"}, {"launch", "--offline"}, {"signout", "--offline"}};
  for (const auto& c : cases) {
    // Each case starts with an empty client folder and no location file, so only this case's FIFO
    // is present.
    fs::remove_all(client_folder()), fs::remove(location);
    fs::create_directories(client_folder());
    // Opening a FIFO for reading blocks until a writer appears, so the 20-second time limit below
    // ends a run that tried to read it.
    ASSERT_EQ(::mkfifo(c.fifo.c_str(), 0600), 0) << c.fifo;
    for (const auto& command : commands) {
      RunOptions options;
      options.args = {"--auth-server", server.base_url()};
      options.args.insert(options.args.end(), command.begin(), command.end());
      options.time_limit_seconds = 20;
      const auto result = box.run(options);
      EXPECT_EQ(result.exit_code, 1) << c.fifo << ", " << command[0];
      EXPECT_THAT(log_lines(result.err), Contains("ERROR virovudized_cli] " + c.error)) << c.fifo << ", " << command[0];
      // The FIFO is still a FIFO after each command: no command replaced or rewrote it.
      EXPECT_TRUE(fs::is_fifo(c.fifo)) << c.fifo << ", " << command[0];
    }
  }
  EXPECT_EQ(server.requests_to("/client.zip").size(), 0u);
}

TEST_F(StateFolderRuns, LaunchWaitsForTheFolderButTheGameRunsWithoutItsLock) {
  const fs::path lock_file = fs::weakly_canonical(box.executable_folder()) / ".zozevozezad.lock";
  write_file(client_folder() / ".virovudized", "client = \"1.6.0\"\n");
  // flock -n fails at once if the lock is taken, so the script prints lock-free only when the game
  // process does not hold the launcher's lock.
  write_file(client_folder() / "start.sh", "flock -n '" + lock_file.string() + "' echo lock-free || echo lock-held\n");
  // The holder exits and releases the lock, letting the launch go on after it logs its wait.
  const LockHolder holder(lock_file, LockHolder::End::Exits);
  RunOptions options;
  options.args = {"launch", "--offline"};
  const auto result = box.run(options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.err, HasSubstr("Waiting for another launcher run to finish with"));
  EXPECT_EQ(result.out, "lock-free\n");
}

TEST_F(StateFolderRuns, DeeplyNestedStateFileIsReportedByEveryCommandThatReadsIt) {
  std::string deep_key;
  for (int part = 0; part < 60000; ++part) deep_key += "a.";
  write_file(client_folder() / ".virovudized", "client = \"1.6.0\"\n" + deep_key + "b = 1\n");
  // signout, update and launch each read the state file and must all report the same depth error.
  const std::vector<std::string> commands[] = {{"signout", "--offline"}, {"update"}, {"launch", "--offline"}};
  for (const auto& command : commands) {
    RunOptions options;
    options.args = {"--auth-server", server.base_url()};
    options.args.insert(options.args.end(), command.begin(), command.end());
    const auto result = box.run(options);
    EXPECT_EQ(result.exit_code, 1) << command[0];
    EXPECT_THAT(log_lines(result.err),
                Contains("ERROR virovudized_cli] Launcher information file error: Failed to decode: nesting deeper "
                         "than 100 levels at line 2 column 1"))
        << command[0];
  }
}

}  // namespace
}  // namespace e2e
