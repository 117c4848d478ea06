// The launch command as a user runs it: a stand-in client whose start script records what the game
// receives: its environment, its working folder and the decoded metadata.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "harness.hpp"
#include "state/last_login.hpp"
#include "state/launcher_info.hpp"
#include "support/zip_builder.hpp"
#include "test_server.hpp"
#include "yggdrasil/meta.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Compact and complete, so the game's copy must equal it byte for byte.
const std::string metadata =
    R"({"meta":{"serverName":"Test","implementationName":null,"implementationVersion":null,"links":null,)"
    R"("launcherVersion":"1.7.0","clientVersion":"1.2.3"},"skinDomains":["skins.test"],"signaturePublickey":"key"})";
// Served in the update test: its clientVersion 1.3.0 is above the 1.2.3 the fixture saves, so once
// links are added the launcher has a newer client to install.
const std::string newer_client_metadata =
    R"({"meta":{"launcherVersion":"1.7.0","clientVersion":"1.3.0"},"skinDomains":[],"signaturePublickey":"key"})";
// The scripted authenticate reply. The game later sees token-1 as ACCESS_TOKEN, p9 as PROFILE_UUID
// and Alex as USERNAME, so a test can tell the server's profile name from the typed one.
const std::string granted =
    R"({"accessToken":"token-1","clientToken":"client-1","selectedProfile":{"id":"p9","name":"Alex"}})";
// A lowercase version-4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b. The
// offline stub token and profile id must both match it in full.
const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

// Each test gets its own sandbox and server, plus a client folder that holds the recording
// start.sh and launcher info at client 1.2.3. Served metadata naming clientVersion 1.2.3 therefore
// counts as up to date.
class Launch : public testing::Test {
 protected:
  Launch() {
    server.serve_metadata(metadata);
    fs::create_directories(client);
    write_file(client / "start.sh", recording_script());
    // The second field is the saved login. It is empty here, so a first launch has no stored login
    // to open and must authenticate or go offline.
    virovudized::LauncherInfo info{*semver::parse("1.2.3"), std::nullopt};
    EXPECT_TRUE(virovudized::save_launcher_info(client, info));
  }

  // `args` after the test server and the client folder, unless they name their own.
  RunResult run(std::vector<std::string> args, std::string input = "",
                std::map<std::string, std::string> environment = {}) {
    std::vector<std::string> words;
    // Defaults go first, so global options come before the subcommand. A test that names its own
    // --auth-server or --data gets no default for it. For example, {"launch"} becomes
    // --auth-server URL --data client launch.
    if (std::ranges::find(args, "--auth-server") == args.end()) words = {"--auth-server", server.base_url()};
    if (std::ranges::find(args, "--data") == args.end()) words.insert(words.end(), {"--data", client.string()});
    words.insert(words.end(), args.begin(), args.end());
    // Always with a terminal: the password prompt goes to the terminal (RunResult::terminal),
    // while the username prompt and the game's output stay on captured standard output.
    return box.run({.args = words, .input = std::move(input), .environment = std::move(environment),
                    .with_terminal = true});
  }

  // Records what the game receives, then fails, which the launch does not mind.
  std::string recording_script(const std::string& first_line = "") const {
    // Writes env, the working folder with symlinks resolved (compared with fs::canonical) and the
    // base64-decoded PREFETCH variable into files under the sandbox root. Then it exits 3. The
    // quotes keep each path as one word. first_line lets a pack's script print a marker first.
    return first_line + "env > '" + (box.root() / "game-env").string() + "'\n" + "pwd -P > '" +
           (box.root() / "game-cwd").string() + "'\n" + "printf %s \"$PREFETCH\" | base64 -d > '" +
           (box.root() / "game-prefetch").string() + "'\n" + "exit 3\n";
  }

  // The env file is the script's first output, so its presence means the start script ran.
  bool game_ran() const { return fs::exists(box.root() / "game-env"); }

  // The game's environment; asserts that it ran.
  std::map<std::string, std::string> game_environment() const {
    EXPECT_TRUE(game_ran());
    std::map<std::string, std::string> vars;
    // Each line is split at its first '=', so a value that contains '=' stays whole. A line
    // without '=', such as a later line of a multi-line value, is skipped.
    std::istringstream lines(read_file(box.root() / "game-env"));
    for (std::string line; std::getline(lines, line);)
      if (auto at = line.find('='); at != std::string::npos) vars[line.substr(0, at)] = line.substr(at + 1);
    return vars;
  }

  Sandbox box;
  test_server::Server server;
  // Declared after box, and members are built in declaration order, so box.root() exists when this
  // path is formed.
  fs::path client = box.root() / "client";
};

TEST_F(Launch, OfflineStartsTheClientWithAStubLoginAndTheDefaults) {
  // The outer USERNAME is replaced by the -u name, while lowercase username passes through
  // untouched. This shows the launcher tells variable names apart by case.
  auto result = run({"launch", "--offline", "-u", "alice"}, "", {{"USERNAME", "outer"}, {"username", "kept"}});

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.err, HasSubstr("INFO  virovudized_cli] Starting in offline mode. You will not able to log to "
                                    "any server."));
  EXPECT_THAT(result.err, Not(HasSubstr("ERROR")));
  // Offline mode asks for nothing, so the terminal stays empty, and no request reaches the server.
  EXPECT_THAT(result.terminal, IsEmpty());
  EXPECT_THAT(server.requests(), IsEmpty());
  auto env = game_environment();
  EXPECT_EQ(env["USERNAME"], "alice");
  // The stub login uses fresh UUIDs for both the access token and the profile id.
  EXPECT_TRUE(std::regex_match(env["ACCESS_TOKEN"], uuid)) << env["ACCESS_TOKEN"];
  EXPECT_TRUE(std::regex_match(env["PROFILE_UUID"], uuid)) << env["PROFILE_UUID"];
  EXPECT_EQ(env["MIN_MEMORY"], "512M");
  EXPECT_EQ(env["MAX_MEMORY"], "4096M");
  EXPECT_TRUE(env.contains("MINECRAFT_ARGS"));
  EXPECT_EQ(env["MINECRAFT_ARGS"], "");
  EXPECT_EQ(env["JAVAPATH"], "java");
  // The rest of the launcher's environment is handed on; names are told apart by case.
  EXPECT_EQ(env["HOME"], box.home().string());
  EXPECT_EQ(env["username"], "kept");
  EXPECT_EQ(read_file(box.root() / "game-cwd"), fs::canonical(client).string() + "\n");
  // Offline, the payload the game decodes is the launcher's own offline metadata, not anything
  // served.
  EXPECT_EQ(read_file(box.root() / "game-prefetch"), yggdrasil::write_meta_payload(yggdrasil::offline_metadata()));
}

TEST_F(Launch, NoUpdateLogsInAtTheServerAndHandsTheOptionsOverVerbatim) {
  server.script("/authserver/authenticate", {{200, granted}});
  // Quotes, $HOME and a ';' command. If the value ever passed through a shell, client/injected
  // would appear. The game must instead receive the string exactly as given.
  const std::string java_args = "-Dx='1' \"$HOME\"; touch injected";
  // A path with a space, which must reach JAVAPATH as one unchanged value.
  const std::string java = "/opt/my java/bin/java";

  auto result = run({"launch", "--no-update", "-u", "alex", "-p", "pw", "--min-memory", "1G", "--max-memory", "2G",
                     "--additional-args=" + java_args, "--java-path", java});

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.err, Not(HasSubstr("Launcher update")));
  EXPECT_THAT(result.err, Not(HasSubstr("ERROR")));
  // With --no-update the launcher fetches only the metadata at "/" and then authenticates; it
  // downloads no client.
  EXPECT_THAT(server.paths_requested(), testing::ElementsAre("/", "/authserver/authenticate"));
  auto env = game_environment();
  EXPECT_EQ(env["USERNAME"], "Alex");
  EXPECT_EQ(env["ACCESS_TOKEN"], "token-1");
  EXPECT_EQ(env["PROFILE_UUID"], "p9");
  EXPECT_EQ(env["MIN_MEMORY"], "1G");
  EXPECT_EQ(env["MAX_MEMORY"], "2G");
  EXPECT_EQ(env["MINECRAFT_ARGS"], java_args);
  EXPECT_EQ(env["JAVAPATH"], java);
  EXPECT_FALSE(fs::exists(client / "injected"));
  // With a server, the served metadata reaches the game byte for byte.
  EXPECT_EQ(read_file(box.root() / "game-prefetch"), metadata);
  // The token stays out of the log.
  EXPECT_THAT(result.err, Not(HasSubstr("token-1")));

  // The next launch opens the saved login with the typed password and refreshes it.
  server.script("/authserver/refresh",
                {{200, R"({"accessToken":"token-2","clientToken":"client-1","selectedProfile":{"id":"p9","name":"Alex"}})"}});
  // No -u or -p this time. The saved login supplies the name, the typed password opens it, and
  // "Password: " is all that appears on the terminal.
  auto again = run({"launch", "--no-update"}, "pw\n");
  EXPECT_EQ(again.terminal, "Password: ");
  EXPECT_THAT(again.err, HasSubstr("INFO  virovudized::launch] Username Alex"));
  // An opened saved login is refreshed rather than authenticated again, and the game gets the
  // refreshed token.
  EXPECT_EQ(server.paths_requested().back(), "/authserver/refresh");
  EXPECT_EQ(game_environment()["ACCESS_TOKEN"], "token-2");
}

TEST_F(Launch, BareCommandLineLaunchesWithTheDefaults) {
  server.script("/authserver/authenticate", {{200, granted}});

  // No words at all: the launcher checks for updates, then launches. Both the name and the
  // password come from the given input, with the name prompt on standard output.
  auto result = run({}, "alex\npw\n");

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.err, HasSubstr("INFO  virovudized_cli] Launcher update: Up to date"));
  EXPECT_THAT(result.err, HasSubstr("Client is up to date with version 1.2.3"));
  EXPECT_THAT(result.out, HasSubstr("Username: "));
  EXPECT_EQ(result.terminal, "Password: ");
  EXPECT_THAT(result.err, Not(HasSubstr("ERROR")));
  EXPECT_EQ(server.requests().back().path, "/authserver/authenticate");
  EXPECT_THAT(server.requests().back().body, HasSubstr(R"("username":"alex","password":"pw")"));
  auto env = game_environment();
  EXPECT_EQ(env["MIN_MEMORY"], "512M");
  EXPECT_EQ(env["MAX_MEMORY"], "4096M");
  EXPECT_EQ(env["MINECRAFT_ARGS"], "");
  EXPECT_EQ(env["JAVAPATH"], "java");
}

TEST_F(Launch, ATypedNameThatIsNotUtf8EndsTheLoginAsAFailedReadBeforeAnyRequest) {
  // 0x94 cannot start a UTF-8 sequence, so reading the typed name fails. The line also ends in a
  // carriage return as well as a newline.
  auto result = run({"launch", "--no-update", "-p", "pw"}, "J\x94rg\r\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(log_lines(result.err).back(), "ERROR virovudized_cli] Failed IO operation: stream did not contain valid UTF-8");
  // The read fails before any login request, so the server sees no authenticate call.
  EXPECT_TRUE(server.requests_to("/authserver/authenticate").empty());
}

TEST_F(Launch, AnUpdateThatInstallsDropsTheSavedLoginAndTheNewScriptRuns) {
  // Replaces the fixture's info with a login encrypted under "pw". The launch log then shows
  // whether the update dropped it.
  yggdrasil::LastLogin saved{"old-access", "old-client", {.id = "p1", .name = "Steve"}};
  virovudized::LauncherInfo info{*semver::parse("1.2.3"), *virovudized::encrypt_last_login(saved, "pw")};
  ASSERT_TRUE(virovudized::save_launcher_info(client, info));
  const fs::path tree = box.root() / "pack";
  // The pack's script prints "new client" before recording, so that output on standard output
  // proves the new script replaced the old one.
  testsupport::write_file(tree / "zozevozezad-client" / "start.sh", recording_script("echo new client\n"));
  ASSERT_TRUE(testsupport::make_archive_with(testsupport::ArchiveTool::ZipDeflate, tree, box.root() / "pack.zip"));
  server.serve_file("/client.zip", box.root() / "pack.zip");
  auto served = yggdrasil::read_meta_payload(newer_client_metadata).value();
  const std::string link = server.base_url() + "/client.zip";
  // The same link for every platform field, whichever one the launcher picks.
  served.meta.links.emplace().client = yggdrasil::PlatformLinks{link, link, link};
  // Re-serving replaces the fixture's metadata with the 1.3.0 version and its download link.
  server.serve_metadata(yggdrasil::write_meta_payload(served));
  server.script("/authserver/authenticate", {{200, granted}});

  auto result = run({"launch", "-u", "alex", "-p", "pw"});

  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.out, HasSubstr("new client"));
  EXPECT_THAT(result.err, HasSubstr("INFO  virovudized::launch] No previous login info"));
  EXPECT_EQ(server.requests().back().path, "/authserver/authenticate");
  EXPECT_EQ(game_environment()["ACCESS_TOKEN"], "token-1");
  EXPECT_EQ(read_file(box.root() / "game-prefetch"), yggdrasil::write_meta_payload(served));
  auto after = virovudized::load_launcher_info(client);
  // Every layer must be present: the loaded result, its value and a last_login saved by the fresh
  // authenticate.
  ASSERT_TRUE(after && *after && (*after)->last_login);
  EXPECT_EQ((*after)->client, *semver::parse("1.3.0"));
}

TEST_F(Launch, FailuresEndTheLaunchBeforeTheGameStarts) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    std::string error;
  };
  // A path under the sandbox that is never created.
  const fs::path missing = box.root() / "nowhere";
  const std::vector<Case> cases{
      {"no state folder",
       {"--data", missing.string(), "launch", "--offline"},
       {},
       "Cannot find launcher meta information in " + missing.string()},
      {"no shell on the search path", {"launch", "--offline"}, {{"PATH", "/nonexistent"}},
       "Failed IO operation: program not found"},
      {"server unreachable", {"--auth-server", "http://127.0.0.1:1", "launch", "--no-update"}, {}, "error sending request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before every case, so the check after the loop reflects only the last case, the
    // unreachable server.
    fs::remove(box.executable_folder() / ".zarvolocation");
    auto result = run(c.args, "", c.environment);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err, HasSubstr("ERROR virovudized_cli] " + c.error));
    // No env file means start.sh never ran.
    EXPECT_FALSE(game_ran());
  }
  // An unreachable server fails before the state folder is chosen.
  EXPECT_FALSE(fs::exists(box.executable_folder() / ".zarvolocation"));
}

}  // namespace
}  // namespace e2e
