// The update command as a user runs it, against the test server's metadata and client pack.
#include <sys/resource.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "harness.hpp"
#include "support/stick_mount.hpp"
#include "support/zip_builder.hpp"
#include "test_server.hpp"
#include "yggdrasil/meta.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Wraps a path in double quotes the way the log lines print it.
std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

// Fixture: each test gets a fresh Sandbox and server; SetUp serves a zipped pack and metadata that
// offers client 1.6.0.
class UpdateCommand : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path tree = box.root() / "pack";
    testsupport::write_file(tree / "zozevozezad-client" / "start.sh", "#!/bin/sh\necho started\n");
    testsupport::write_file(tree / "zozevozezad-client" / "mods" / "a.jar", "mod");
    const fs::path archive = box.root() / "pack.zip";
    ASSERT_TRUE(testsupport::make_archive_with(testsupport::ArchiveTool::PythonDeflate, tree, archive));
    server.serve_file("/client.zip", archive);
    serve_client_version("1.6.0");
  }

  // Replaces the served metadata, so the next run sees `version` as the newest client.
  void serve_client_version(const char* version) {
    server.serve_metadata(metadata_document(version, server.base_url() + "/client.zip"));
  }

  // Launcher 1.8.0 and its links are always set, so an update run at info level logs the launcher
  // update line.
  static std::string metadata_document(const char* version, const std::string& client) {
    yggdrasil::MetaPayload metadata;
    metadata.meta.launcher_version = semver::parse("1.8.0").value();
    metadata.meta.client_version = semver::parse(version).value();
    auto& links = metadata.meta.links.emplace();
    links.launcher = yggdrasil::PlatformLinks{"https://get/l", "w", "m"};
    links.client = yggdrasil::PlatformLinks{client, client, client};
    return yggdrasil::write_meta_payload(metadata);
  }

  RunResult update(std::string auth_server, std::map<std::string, std::string> environment = {}) {
    RunOptions options;
    options.args = {"--auth-server", std::move(auth_server), "update"};
    options.environment = std::move(environment);
    return box.run(options);
  }

  fs::path client_folder() const { return box.executable_folder() / ".zozevozezad"; }

  Sandbox box;
  test_server::Server server;
};

TEST_F(UpdateCommand, InstallsTheClientAndLogsStateFolderVersionLineAndUpdateInOrder) {
  // With no --data and no location file, the state folder is .zozevozezad beside the executable.
  auto result = update(server.base_url());
  EXPECT_EQ(result.exit_code, 0);
  // ElementsAre needs these exact lines in this order and no others.
  EXPECT_THAT(log_lines(result.err),
              ElementsAre("INFO  virovudized::state] Writing state dir to " + quoted(box.executable_folder() / ".zarvolocation"),
                          "INFO  virovudized_cli] Launcher update: There is new minor version 1.8.0, download it at https://get/l",
                          "INFO  virovudized::update] Updating to version 1.6.0",
                          "INFO  virovudized::download] Unpacking client",
                          StartsWith("INFO  virovudized::update] Performing full copy of client from \"" + box.temp().string())));
  EXPECT_EQ(read_file(client_folder() / "start.sh"), "#!/bin/sh\necho started\n");
  EXPECT_EQ(read_file(client_folder() / ".virovudized"), "client = \"1.6.0\"\n");
  // The unpacked download must not stay in the temporary folder.
  EXPECT_TRUE(fs::is_empty(box.temp()));

  auto again = update(server.base_url());
  // A second run with the same served version installs nothing.
  EXPECT_EQ(log_lines(again.err).back(), "INFO  virovudized::update] Client is up to date with version 1.6.0");
}

// A state folder on a stick formatted FAT32 or exFAT: no permission bits, no hard links, no rename
// exchange. The install, the backup and the copies fall back, and the version is recorded.
TEST_F(UpdateCommand, AFileSystemWithoutModesOrHardLinksInstallsUpdatesAndRecordsTheVersion) {
  struct Case {
    const char* what;
    fs::path data;
    std::map<std::string, std::string> environment;
  };
  const testsupport::StickMount stick(box.root() / "stick", testsupport::StickFormat::ExFat);
  // The preloaded library case always runs; the exFAT case is added only where the image could be
  // mounted.
  std::vector<Case> cases = {{"refused by a preloaded library", box.root() / "shimmed", {{"LD_PRELOAD", E2E_NO_UNIX_MODES_SHIM}}}};
  if (stick.mounted()) cases.push_back({"an exFAT image mounted with exfat-fuse", stick.path() / "mein spiel", {}});
  else std::cout << "no exFAT mount here (needs exfatprogs, exfat-fuse, a loop device): only the preloaded library\n";
  for (const auto& c : cases) {
    serve_client_version("1.6.0");
    // Only the first run gives --data; the later runs find the folder through the location file it
    // writes.
    auto installed = box.run({.args = {"--auth-server", server.base_url(), "--data", c.data.string(), "update"},
                              .environment = c.environment});
    ASSERT_EQ(installed.exit_code, 0) << c.what << installed.err;
    EXPECT_EQ(read_file(c.data / ".virovudized"), "client = \"1.6.0\"\n") << c.what;

    serve_client_version("1.7.0");
    auto updated = update(server.base_url(), c.environment);
    ASSERT_EQ(updated.exit_code, 0) << c.what << updated.err;
    EXPECT_EQ(read_file(c.data / ".virovudized"), "client = \"1.7.0\"\n") << c.what;
    EXPECT_EQ(read_file(c.data / "mods" / "a.jar"), "mod") << c.what;
    // The backup name appends "_backup_0" to the --data path as typed.
    EXPECT_EQ(read_file(c.data.string() + "_backup_0/.virovudized"), "client = \"1.6.0\"\n") << c.what;

    auto again = update(server.base_url(), c.environment);
    EXPECT_EQ(log_lines(again.err).back(), "INFO  virovudized::update] Client is up to date with version 1.7.0") << c.what;
    // An up-to-date run makes no second backup.
    EXPECT_FALSE(fs::exists(c.data.string() + "_backup_1")) << c.what;
  }
}

// The pack's start script runs, so metadata that came over TLS names no pack to fetch in clear.
TEST_F(UpdateCommand, MetadataFromHttpsNamingAPlainHttpClientLinkFailsBeforeTheDownload) {
  const auto certificates = test_server::make_test_certificates(box.root() / "certificates");
  test_server::Server https{certificates.server};
  // The HTTPS server serves the pack.zip written by SetUp.
  https.serve_file("/client.zip", box.root() / "pack.zip");
  // Passed to the runs so they can verify the HTTPS server's test certificate.
  const std::map<std::string, std::string> trusted{{"CURL_CA_BUNDLE", certificates.ca_certificate.string()}};
  const std::string plain_link = server.base_url() + "/client.zip";
  https.serve_metadata(metadata_document("1.6.0", plain_link));
  auto refused = update(https.base_url(), trusted);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(log_lines(refused.err).back(), "ERROR virovudized_cli] Request to server failed: builder error for url (" +
                                                plain_link + "): link from https to http refused");
  // The plain server never got a request for the pack.
  EXPECT_TRUE(server.requests_to("/client.zip").empty());
  EXPECT_FALSE(fs::exists(client_folder()));

  // The same setup with an HTTPS pack link installs, so the refusal above came from the link's
  // scheme.
  https.serve_metadata(metadata_document("1.6.0", https.base_url() + "/client.zip"));
  auto installed = update(https.base_url(), trusted);
  EXPECT_EQ(installed.exit_code, 0) << installed.err;
  EXPECT_EQ(read_file(client_folder() / ".virovudized"), "client = \"1.6.0\"\n");
}

TEST_F(UpdateCommand, ARelativeStateFolderIsInstalledUpdatedAndLaunchedAsGiven) {
  // The working folder is the executable's folder; the location file keeps the form as typed.
  struct Case {
    const char* data;
    fs::path folder;
    fs::path first_backup;
  };
  const fs::path app = box.executable_folder();
  // Each case gives --data as typed and the folder and first backup it must resolve to, e.g.
  // "../st" from the executable folder lands beside it in the sandbox root.
  const std::vector<Case> cases = {
      {"game", app / "game", app / "game_backup_0"},
      {"game/", app / "game", app / "game_backup_0"},
      {"./game", app / "game", app / "game_backup_0"},
      {"../st", box.root() / "st", box.root() / "st_backup_0"},
      {"mein spiel ü/", app / "mein spiel ü", app / "mein spiel ü_backup_0"},
  };
  const fs::path location = app / ".zarvolocation";
  for (const auto& c : cases) {
    // Clears the folders left by earlier passes so each case installs fresh and its first backup
    // is _backup_0.
    fs::remove_all(c.folder);
    fs::remove_all(c.first_backup);
    serve_client_version("1.6.0");
    RunOptions first{.args = {"--auth-server", server.base_url(), "--data", c.data, "update"}};
    auto installed = box.run(first);
    ASSERT_EQ(installed.exit_code, 0) << c.data << installed.err;
    EXPECT_EQ(read_file(c.folder / ".virovudized"), "client = \"1.6.0\"\n") << c.data;
    // The location file keeps the text as typed, trailing slash and "./" included, not a resolved
    // path.
    EXPECT_EQ(read_file(location), c.data);

    serve_client_version("1.7.0");
    // No --data here, so this run must resolve the relative path stored in the location file.
    auto updated = update(server.base_url());
    ASSERT_EQ(updated.exit_code, 0) << c.data << updated.err;
    EXPECT_EQ(read_file(c.folder / ".virovudized"), "client = \"1.7.0\"\n") << c.data;
    EXPECT_EQ(read_file(c.first_backup / ".virovudized"), "client = \"1.6.0\"\n") << c.data;

    // The launch gives --data again and runs the installed start script, which prints "started".
    RunOptions launch{.args = {"--data", c.data, "launch", "--offline", "-u", "alice"}};
    auto launched = box.run(launch);
    EXPECT_EQ(launched.exit_code, 0) << c.data << launched.err;
    EXPECT_THAT(launched.out, HasSubstr("started")) << c.data;
  }
}

TEST_F(UpdateCommand, UnreachableServerFailsBeforeTheStateFolderIsChosen) {
  const fs::path location = box.executable_folder() / ".zarvolocation";
  write_file(location, (box.root() / "elsewhere").string());
  // Nothing listens on port 1, so the metadata request fails.
  auto result = update("http://127.0.0.1:1");
  EXPECT_THAT(log_lines(result.err),
              ElementsAre(StartsWith("ERROR virovudized_cli] error sending request for url (http://127.0.0.1:1/)")));
  // The location file still names the folder it named before the run.
  EXPECT_EQ(read_file(location), (box.root() / "elsewhere").string());
  // The run failed before it created the state folder named there.
  EXPECT_FALSE(fs::exists(box.root() / "elsewhere"));
}

TEST_F(UpdateCommand, AHugeMetadataAnswerFailsAtItsLimitWithoutFillingMemory) {
  const fs::path huge = box.root() / "huge.json";
  std::ofstream(huge, std::ios::binary).close();
  // Extends an empty file to 300 MiB of zero bytes.
  fs::resize_file(huge, 300ull * 1024 * 1024);
  // The test server sends the file with Delivery::Undeclared.
  server.serve_file("/", huge, test_server::Delivery::Undeclared);
  auto result = update(server.base_url());
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(log_lines(result.err),
              ElementsAre("ERROR virovudized_cli] request or response body error: the body is larger than the limit "
                          "of 4 MiB (4194304 bytes)"));
  // RUSAGE_CHILDREN reports the largest peak of every waited-for child of this test process, in
  // KiB on Linux, so 32 * 1024 is 32 MiB and it also bounds earlier runs.
  rusage children{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, 32 * 1024) << "peak resident KiB of the largest program run";
}

TEST_F(UpdateCommand, WithOnlyErrorsLoggedTheVersionLineIsSkippedButTheClientInstalled) {
  // Setting VIROVUDIZED_LOG to error logs errors only, so the info-level launcher version line
  // must not appear.
  auto result = update(server.base_url(), {{"VIROVUDIZED_LOG", "error"}});
  EXPECT_THAT(result.err, Not(HasSubstr("Launcher update")));
  EXPECT_EQ(read_file(client_folder() / ".virovudized"), "client = \"1.6.0\"\n");
}

}  // namespace
}  // namespace e2e
