// The launcher under a real terminal and real signals: stops at a password prompt, input typed
// ahead, signals inherited as ignored, requests to end it in the middle of an update, and the
// progress bar on a terminal that changes its width.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <regex>

#include "harness.hpp"
#include "state/launcher_info.hpp"
#include "support/text.hpp"
#include "support/zip_builder.hpp"
#include "tempfs/tempfs.hpp"
#include "test_server.hpp"
#include "yggdrasil/meta.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testsupport::count;

// The run-file name a launcher temp folder holds. A user folder is given one so that it looks like
// the launcher's.
const fs::path tempfs_run_file(tempfs::run_file_name);

// Base fixture with a fresh sandbox and test server per test.
class Terminal : public testing::Test {
 protected:
  Sandbox box;
  test_server::Server server;
};

TEST_F(Terminal, StopAtAPasswordPromptGivesEchoBackUntilContinuedThenHidesItAgain) {
  server.script("/authserver/register", {{200, "null"}});
  std::vector<bool> echo;  // at the prompt, while stopped, at the prompt shown again
  // step moves through the four actions in order; each branch fires once because step then moves
  // on.
  int step = 0;
  // Under job control, Ctrl-Z typed at the terminal stops the program's process group and SIGCONT
  // resumes it, as in a shell.
  RunOptions options{.args = {"--auth-server", server.base_url(), "register", "-u", "alice"},
                     .with_terminal = true,
                     .input_from_terminal = true,
                     .job_control = true};
  options.while_running = [&](const Running& run) {
    const std::string& shown = run.terminal_output();
    // Exactly one prompt shown means the first ask, before any stop.
    if (step == 0 && count(shown, "Password: ") == 1) {
      echo.push_back(run.echo());
      run.type("sec\x1a");  // half the password, then Ctrl-Z
      ++step;
    } else if (step == 1 && run.stopped()) {
      echo.push_back(run.echo());
      run.signal(SIGCONT);
      ++step;
    } else if (step == 2 && count(shown, "Password: ") == 2) {
      echo.push_back(run.echo());
      run.type("secret\n");
      ++step;
    } else if (step == 3 && shown.find("Repeat password: ") != std::string::npos) {
      run.type("secret\n");
      ++step;
    }
  };

  auto result = box.run(options);

  EXPECT_EQ(result.exit_code, 0) << result.err;
  // Off at the first prompt, on while stopped, off again at the second prompt.
  EXPECT_EQ(echo, (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(result.echo_at_end);
  // Nothing typed at the password prompt is echoed, not even the half-typed "sec".
  EXPECT_THAT(result.terminal, Not(HasSubstr("sec")));
  // The stop discarded the half-typed line; the password is the one typed after.
  EXPECT_EQ(server.bodies_sent_to("/authserver/register"), std::vector<std::string>{R"({"username":"alice","password":"secret"})"});
}

TEST_F(Terminal, LinesTypedAheadOfThePromptsAreAllRead) {
  server.script("/authserver/register", {{200, "null"}});
  // All three lines are typed before the first prompt. The lines buffered after the name must
  // still answer the two password prompts.
  auto result = box.run({.args = {"--auth-server", server.base_url(), "register"},
                         .input = "alice\npw\npw\n",
                         .with_terminal = true,
                         .time_limit_seconds = 20,
                         .input_from_terminal = true});

  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr("Registered!"));
  EXPECT_EQ(server.bodies_sent_to("/authserver/register"), std::vector<std::string>{R"({"username":"alice","password":"pw"})"});
}

TEST_F(Terminal, RequestToEndAtAPromptRestoresEchoAndEndsAsThatSignal) {
  // Each signal arrives while the prompt waits. The exit code must be 128 plus the signal, the
  // usual shell code for death by that signal, and echo must be restored.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    bool sent = false;
    RunOptions options{.args = {"--auth-server", server.base_url(), "register", "-u", "alice"},
                       .with_terminal = true,
                       .job_control = true};
    options.while_running = [&](const Running& run) {
      // Waits for the prompt and sends only once.
      if (sent || run.terminal_output().find("Password: ") == std::string::npos) return;
      run.signal(signal);
      sent = true;
    };
    auto result = box.run(options);
    EXPECT_TRUE(sent) << signal;
    EXPECT_EQ(result.exit_code, 128 + signal) << signal;
    EXPECT_TRUE(result.echo_at_end) << signal;
  }
}

const std::string granted =
    R"({"accessToken":"token-1","clientToken":"client-1","selectedProfile":{"id":"p9","name":"Alex"}})";

// A launch that asks for the password, whose game reports the signals it ignores.
class GameStart : public Terminal {
 protected:
  // The served clientVersion matches the saved 1.2.3, so the launch goes straight to login and
  // runs the game.
  GameStart() {
    server.serve_metadata(
        R"({"meta":{"launcherVersion":"1.7.0","clientVersion":"1.2.3"},"skinDomains":[],"signaturePublickey":"k"})");
    server.script("/authserver/authenticate", {{200, granted}});
    fs::create_directories(client);
    // The SigIgn line of /proc/self/status holds the game's ignored-signal mask in hex.
    write_file(client / "start.sh", "grep SigIgn /proc/self/status > '" + ignored_report().string() + "'\n");
    EXPECT_TRUE(virovudized::save_launcher_info(client, {*semver::parse("1.2.3"), std::nullopt}));
  }

  // The password is written when the prompt appears; ignored_signals are set before the launcher
  // starts.
  RunResult launch(std::vector<int> ignored) {
    return box.run({.args = {"--auth-server", server.base_url(), "--data", client.string(), "launch", "-u", "alex"},
                    .terminal_answers = {"pw\n"},
                    .with_terminal = true,
                    .ignored_signals = std::move(ignored)});
  }

  fs::path ignored_report() const { return box.root() / "game-ignored"; }

  // Whether the game's SigIgn mask holds `signal`.
  bool game_ignores(int signal) const {
    const std::string line = read_file(ignored_report());
    // Parses the hex after ':'; stoull skips the leading whitespace.
    const unsigned long long mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    // Signal n is bit n-1. For example, SIGHUP is 1, so it is the lowest bit, and a mask of 0x1
    // means only SIGHUP is ignored.
    return (mask >> (signal - 1)) & 1;
  }

  fs::path client = box.root() / "client";
};

TEST_F(GameStart, HangUpIgnoredByTheLauncherStaysIgnoredForTheGameAfterThePrompt) {
  auto result = launch({SIGHUP});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.err, Not(HasSubstr("ERROR")));
  ASSERT_TRUE(fs::exists(ignored_report()));
  // An inherited ignored SIGHUP survives the password prompt and reaches the game, while SIGINT is
  // not ignored there.
  EXPECT_TRUE(game_ignores(SIGHUP));
  EXPECT_FALSE(game_ignores(SIGINT));
}

TEST_F(GameStart, InheritedIgnoredChildSignalNeitherFailsTheWaitNorReachesTheGame) {
  auto result = launch({SIGCHLD});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.err, Not(HasSubstr("ERROR")));
  ASSERT_TRUE(fs::exists(ignored_report()));
  // The launch still ends cleanly, and the game starts with SIGCHLD not ignored.
  EXPECT_FALSE(game_ignores(SIGCHLD));
}

// `update` against a client pack served from `archive`.
class UpdateUnderSignals : public Terminal {
 protected:
  // The archive stores its entries uncompressed.
  void serve_pack(const fs::path& tree, test_server::Delivery delivery) {
    const fs::path archive = box.root() / "pack.zip";
    ASSERT_TRUE(testsupport::make_archive_with(testsupport::ArchiveTool::ZipStored, tree, archive));
    serve_archive(archive, delivery);
  }

  // A pack of enough entries that unpacking and copying take a while; gives its tree.
  fs::path serve_pack_of_many_files(int files = 4000) {
    // 4000 files spread over 40 folders by i % 40, each holding 64 copies of one letter. For
    // example, file 41 goes in folder 1 and holds 64 'p's, since 41 % 26 = 15.
    const fs::path tree = box.root() / "pack";
    for (int i = 0; i < files; ++i)
      testsupport::write_file(tree / "zozevozezad-client" / "assets" / std::to_string(i % 40) / std::to_string(i),
                              std::string(64, static_cast<char>('a' + i % 26)));
    serve_pack(tree, test_server::Delivery::Declared);
    return tree;
  }

  void serve_archive(const fs::path& archive, test_server::Delivery delivery) {
    // The metadata names client 1.6.0 with the pack link for all three platforms. The sandbox
    // starts with no client, so update installs it.
    server.serve_file("/client.zip", archive, delivery);
    yggdrasil::MetaPayload metadata;
    metadata.meta.launcher_version = semver::parse("1.7.0").value();
    metadata.meta.client_version = semver::parse("1.6.0").value();
    const std::string link = server.base_url() + "/client.zip";
    metadata.meta.links.emplace().client = yggdrasil::PlatformLinks{link, link, link};
    server.serve_metadata(yggdrasil::write_meta_payload(metadata));
  }

  // True once any ".tmp" folder in the sandbox temp has contents, the first sign of an update's
  // temporary work.
  bool temp_folder_in_use() const {
    for (const auto& entry : fs::directory_iterator(box.temp()))
      if (entry.path().filename().string().starts_with(".tmp") && !fs::is_empty(entry.path())) return true;
    return false;
  }

  // The unpacked folder that is being filled, other than those named in `known`; empty when none is.
  fs::path unpacking_folder(const std::vector<fs::path>& known = {}) const {
    // A ".tmp" folder counts as unpacking once it has the zozevozezad-client folder. Folders in
    // `known` are skipped.
    for (const auto& entry : fs::directory_iterator(box.temp()))
      if (entry.path().filename().string().starts_with(".tmp") && std::ranges::find(known, entry.path()) == known.end() &&
          fs::exists(entry.path() / "zozevozezad-client"))
        return entry.path();
    return {};
  }

  std::vector<std::string> temp_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(box.temp())) names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(UpdateUnderSignals, RequestToEndWhileUnpackingLeavesNoTemporaryFolderAndEndsAsThatSignal) {
  const fs::path tree = serve_pack_of_many_files();

  // Each signal gets its own run against the same pack. The temp folder must end empty every time.
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    bool sent = false;
    RunOptions options{.args = {"--auth-server", server.base_url(), "update"}};
    options.while_running = [&](const Running& run) {
      // Signals once, as soon as a temporary folder has contents.
      if (sent || !temp_folder_in_use()) return;
      run.signal(signal);
      sent = true;
    };
    auto result = box.run(options);
    // Without the signal the remaining checks would prove nothing, so the test stops here.
    ASSERT_TRUE(sent) << "the update ended before its temporary folder was seen; signal " << signal;
    EXPECT_EQ(result.exit_code, 128 + signal) << signal;
    EXPECT_THAT(temp_entries(), IsEmpty()) << signal;
  }
}

TEST_F(UpdateUnderSignals, FolderOfAKilledRunGoesWithALaterRunWhileTheDryRunsAndTheUsersStay) {
  const fs::path tree = serve_pack_of_many_files();
  // The user's own folders that look like the launcher's.
  testsupport::write_file(box.temp() / ".tmpUsEr01" / "zozevozezad-client" / "notes.txt", "mine");
  // Holds the run file but was not made by the launcher, so it must be left alone.
  testsupport::write_file(box.temp() / ".tmpUsEr02" / tempfs_run_file, "not the launcher's");

  // The dry run leaves its unpacked folder in temp, and later runs must keep it.
  auto dry = box.run({.args = {"--auth-server", server.base_url(), "update", "--dry"}});
  ASSERT_EQ(dry.exit_code, 0) << dry.err;
  // The unpacked folder of the dry run, skipping the user's look-alike.
  const fs::path kept = unpacking_folder({box.temp() / ".tmpUsEr01"});
  ASSERT_FALSE(kept.empty());
  const std::vector<fs::path> known = {box.temp() / ".tmpUsEr01", kept};

  fs::path killed;
  RunOptions options{.args = {"--auth-server", server.base_url(), "update"}};
  options.while_running = [&](const Running& run) {
    if (!killed.empty()) return;
    // Polled until a new unpacking folder appears. SIGKILL then ends the run with no chance to
    // clean up, so the folder stays behind.
    killed = unpacking_folder(known);
    if (!killed.empty()) run.signal(SIGKILL);
  };
  auto result = box.run(options);
  ASSERT_FALSE(killed.empty()) << "the update ended before its unpacked folder was seen";
  EXPECT_EQ(result.exit_code, 128 + SIGKILL);
  ASSERT_TRUE(fs::exists(killed));

  // A later update removes only the killed run's folder. It keeps the dry run's folder, with its
  // full pack tree, and both user folders.
  auto later = box.run({.args = {"--auth-server", server.base_url(), "update"}});
  EXPECT_EQ(later.exit_code, 0) << later.err;
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_THAT(temp_entries(), testing::UnorderedElementsAre(".tmpUsEr01", ".tmpUsEr02", kept.filename().string()));
  EXPECT_EQ(testsupport::tree_of(kept), testsupport::tree_of(tree));
  EXPECT_EQ(read_file(box.temp() / ".tmpUsEr01" / "zozevozezad-client" / "notes.txt"), "mine");
}

TEST_F(UpdateUnderSignals, DryRunsBesideAnInstallingUpdateChangeNothingOfIt) {
  const fs::path tree = serve_pack_of_many_files(16000);  // an install long enough for dry runs to start within it
  // The first update installs client 1.6.0 from the pack.
  ASSERT_EQ(box.run({.args = {"--auth-server", server.base_url(), "update"}}).exit_code, 0);
  const fs::path client = box.executable_folder() / ".zozevozezad";
  write_file(client / ".virovudized", "client = \"1.5.0\"\n");  // the next update is a minor copy over every file
  // The install as it stands before the second update, expected later as the backup.
  const auto before = testsupport::tree_of(client);
  const auto beside = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(box.executable_folder())) names.push_back(entry.path().filename().string());
    return names;
  };
  // A name starting ".zozevozezad.virovudized-" beside the client is taken as the sign that the
  // install is under way.
  const auto installing = [&] {
    return std::ranges::any_of(beside(), [](const std::string& name) { return name.starts_with(".zozevozezad.virovudized-"); });
  };

  // Dry runs one after another all through the update, quick ones: their server names the version
  // the state file holds until the update records its own.
  test_server::Server quick_server;
  yggdrasil::MetaPayload quick;
  // Quick dry runs: the server names 1.5.0, the version the state file holds, so each dry run has
  // little to do.
  quick.meta.launcher_version = semver::parse("1.7.0").value();
  quick.meta.client_version = semver::parse("1.5.0").value();
  const std::string link = server.base_url() + "/client.zip";  // for a dry run after the update has recorded its version
  quick.meta.links.emplace().client = yggdrasil::PlatformLinks{link, link, link};
  quick_server.serve_metadata(yggdrasil::write_meta_payload(quick));
  std::vector<RunResult> dry_runs;
  bool dry_run_during_install = false;
  RunOptions options{.args = {"--auth-server", server.base_url(), "update"}};
  options.while_running = [&](const Running&) {
    // At most 200 dry runs.
    if (dry_runs.size() >= 200) return;
    // Checked before each dry run starts, so this records whether any dry run began while the
    // install folder existed.
    dry_run_during_install = dry_run_during_install || installing();
    // Each dry run is a whole synchronous run inside the loop, while the update goes on by itself.
    dry_runs.push_back(box.run({.args = {"--auth-server", quick_server.base_url(), "update", "--dry"}}));
  };
  auto result = box.run(options);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.err, Not(HasSubstr("ERROR")));
  ASSERT_TRUE(dry_run_during_install) << "no dry run began during the install";
  for (const auto& dry : dry_runs) EXPECT_EQ(dry.exit_code, 0) << dry.err << dry.out;

  auto expected = testsupport::tree_of(tree / "zozevozezad-client");
  // The install equals the pack plus a state file recording 1.6.0.
  expected[".virovudized"] = "client = \"1.6.0\"\n";
  EXPECT_EQ(testsupport::tree_of(client), expected);
  // The previous client, with the edited state file, moves unchanged to backup 0, so no dry run
  // altered it.
  EXPECT_EQ(testsupport::tree_of(box.executable_folder() / ".zozevozezad_backup_0"), before);
  std::vector<std::string> launchers;
  std::ranges::copy_if(beside(), std::back_inserter(launchers), [](const std::string& name) { return name.starts_with(".zozevozezad"); });
  // Only these three names remain, so no install folder is left behind.
  EXPECT_THAT(launchers, testing::UnorderedElementsAre(".zozevozezad", ".zozevozezad_backup_0", ".zozevozezad.lock"));
  for (const auto& item : fs::recursive_directory_iterator(client))
    if (item.is_regular_file()) {
      // Each installed file has one link: copied, not hard-linked to any other copy.
      EXPECT_EQ(fs::hard_link_count(item.path()), 1u) << item.path();
    }
}

TEST_F(UpdateUnderSignals, InterruptWhileUnpackingADeepTreeOnASmallStackEndsAsTheSignalAndLeavesNothing) {
  std::string deep = "zozevozezad-client/";
  // 600 nested "d" folders. Under the 2048 KiB stack limit the unpacker must get through this
  // depth and still end on the signal.
  for (int level = 0; level < 600; ++level) deep += "d/";
  std::vector<testsupport::FixtureEntry> entries = {{.name = deep + "deep.txt", .content = "bottom"}};
  // Enough after it that unpacking goes on for a while.
  for (int i = 0; i < 4000; ++i)
    entries.push_back({.name = "zozevozezad-client/assets/" + std::to_string(i % 40) + "/" + std::to_string(i),
                       .content = std::string(64, static_cast<char>('a' + i % 26))});
  const fs::path archive = box.root() / "deep.zip";
  // The archive is built from entry names directly rather than from a folder tree.
  testsupport::write_file(archive, testsupport::build_zip(entries));
  serve_archive(archive, test_server::Delivery::Declared);

  bool sent = false;
  RunOptions options{.args = {"--auth-server", server.base_url(), "update"}, .stack_limit_kib = 2048};
  options.while_running = [&](const Running& run) {
    if (sent) return;
    const fs::path folder = unpacking_folder();
    // Signals only after the deepest file exists, so the interrupt comes once that entry has been
    // unpacked.
    if (folder.empty() || !fs::exists(folder / deep / "deep.txt")) return;
    run.signal(SIGINT);
    sent = true;
  };
  auto result = box.run(options);
  ASSERT_TRUE(sent) << "the update ended before its deep entry was seen";
  EXPECT_EQ(result.exit_code, 128 + SIGINT) << result.err;
  // Nothing is left in temp, not even the deep tree.
  EXPECT_THAT(temp_entries(), IsEmpty());
}

TEST_F(UpdateUnderSignals, IgnoredHangUpDoesNotEndTheUpdate) {
  const fs::path tree = box.root() / "pack";
  // 400 one-byte files named 0 to 399.
  for (int i = 0; i < 400; ++i) testsupport::write_file(tree / "zozevozezad-client" / std::to_string(i), "x");
  serve_pack(tree, test_server::Delivery::Declared);
  bool sent = false;
  // SIGHUP is ignored from the start, as under nohup.
  RunOptions options{.args = {"--auth-server", server.base_url(), "update"}, .ignored_signals = {SIGHUP}};
  options.while_running = [&](const Running& run) {
    if (sent || !temp_folder_in_use()) return;
    run.signal(SIGHUP);
    sent = true;
  };
  auto result = box.run(options);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.err, Not(HasSubstr("ERROR")));
  // The last file exists, so the install finished despite the hang-up.
  EXPECT_TRUE(fs::exists(box.executable_folder() / ".zozevozezad" / "399"));
}

// The bar's drawings in what the terminal received: the text after each "\r\x1b[2K" up to the
// next carriage return.
std::vector<std::string> bar_drawings(const std::string& terminal) {
  // A carriage return, then the ANSI sequence that erases the whole line; the bar writes this
  // before each redraw.
  const std::string erase = "\r\x1b[2K";
  std::vector<std::string> drawings;
  for (auto at = terminal.find(erase); at != std::string::npos; at = terminal.find(erase, at + 1)) {
    const auto start = at + erase.size();
    // If no '\r' follows, find gives npos, and substr then takes the rest of the text.
    drawings.push_back(terminal.substr(start, terminal.find('\r', start) - start));
  }
  return drawings;
}

std::size_t columns(const std::string& text) {
  // Removes colour sequences (ESC [ digits m), then counts every byte that is not a UTF-8
  // continuation byte (10xxxxxx), one per character. For example, "é" is two bytes but counts as
  // one.
  const std::string plain = std::regex_replace(text, std::regex("\x1b\\[[0-9]*m"), "");
  return static_cast<std::size_t>(std::ranges::count_if(plain, [](char c) { return (c & 0xC0) != 0x80; }));
}

TEST_F(UpdateUnderSignals, ProgressBarFollowsTheTerminalWidthAndTheColourRule) {
  const fs::path tree = box.root() / "pack";
  // A fixed seed gives the same noise on every run.
  std::mt19937 random(7);
  // 6 << 20 bytes, which is 6 MiB.
  std::string noise(6 << 20, '\0');
  for (auto& byte : noise) byte = static_cast<char>(random());
  testsupport::write_file(tree / "zozevozezad-client" / "big.bin", noise);
  serve_pack(tree, test_server::Delivery::Paced);

  struct Case {
    std::map<std::string, std::string> environment;
    bool coloured;
  };
  // With the automatic style, xterm gets colour, while NO_COLOR or TERM=dumb turns it off.
  const Case cases[] = {
      {{{"VIROVUDIZED_LOG_STYLE", "auto"}, {"TERM", "xterm"}}, true},
      {{{"VIROVUDIZED_LOG_STYLE", "auto"}, {"TERM", "xterm"}, {"NO_COLOR", "1"}}, false},
      {{{"VIROVUDIZED_LOG_STYLE", "auto"}, {"TERM", "dumb"}}, false},
  };
  for (const auto& c : cases) {
    // Removes the installed client so that each case does a full install and draws the bar.
    fs::remove_all(box.executable_folder() / ".zozevozezad");
    std::size_t drawn_before_resize = 0;
    RunOptions options{.args = {"--auth-server", server.base_url(), "update"},
                       .environment = c.environment,
                       .with_terminal = true,
                       .error_to_terminal = true};
    // Before any drawing the width is set to 120. The first time drawings are seen, it becomes 40
    // and their count is recorded; this branch fires once because that count is then nonzero.
    options.while_running = [&](const Running& run) {
      const std::size_t drawn = bar_drawings(run.terminal_output()).size();
      if (drawn == 0) run.resize(120);
      else if (drawn_before_resize == 0) run.resize(40), drawn_before_resize = drawn;
    };
    auto result = box.run(options);
    const std::string label = c.environment.contains("NO_COLOR") ? "NO_COLOR" : c.environment.at("TERM");

    EXPECT_EQ(result.exit_code, 0) << label;
    const auto drawings = bar_drawings(result.terminal);
    // At least two drawings must follow the one that may have been under way at the resize, so the
    // 40-column check has something to test.
    ASSERT_GE(drawings.size(), drawn_before_resize + 3) << label;
    // The first drawing fills all 120 columns.
    EXPECT_EQ(columns(drawings.front()), 120u) << label << ": " << drawings.front();
    // One drawing may already have been under way when the width changed.
    for (std::size_t i = drawn_before_resize + 1; i < drawings.size(); ++i)
      EXPECT_EQ(columns(drawings[i]), 40u) << label << ": " << drawings[i];
    for (const auto& drawing : drawings) {
      EXPECT_THAT(drawing, Not(HasSubstr("\n"))) << label;
      // "\x1b[3" begins an ANSI foreground colour code; it must appear exactly when the case
      // expects colour.
      EXPECT_EQ(drawing.find("\x1b[3") != std::string::npos, c.coloured) << label << ": " << drawing;
    }
  }
}

}  // namespace
}  // namespace e2e
