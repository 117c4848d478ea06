// The Windows program under Wine, run as a user would against the test server on 127.0.0.1:
// console prompts, the closing pause and the game start through a stand-in "cmd.exe", paths on
// drive Z:, and the Windows command-line splitting through a Windows parent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "codec/base64.hpp"
#include "harness.hpp"
#include "support/launcher_state.hpp"
#include "support/text.hpp"
#include "support/zip_builder.hpp"
#include "test_server.hpp"
#include "yggdrasil/meta.hpp"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testsupport::count;
using testsupport::saved_password;
using testsupport::state_folder;
using testsupport::still_signed_in;

// The lines a person sees on Wine's console: its drawing escapes and carriage returns left out.
// (Wine draws a prompt's trailing space as a cursor move.)
std::vector<std::string> console_lines(const std::string& terminal) {
  std::string text;
  for (std::size_t i = 0; i < terminal.size(); ++i) {
    if (terminal[i] == '\x1b' && i + 1 < terminal.size() && terminal[i + 1] == '[') {
      i += 2;
      while (i < terminal.size() && !(terminal[i] >= '@' && terminal[i] <= '~')) ++i;
    } else if (terminal[i] != '\r') {
      text += terminal[i];
    }
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What the stand-in "cmd.exe" in `folder` recorded of its `n`-th call; run in a console, also the
// console's code pages, width and screen rows.
struct Call {
  std::vector<std::string> args;
  std::string folder;
  std::map<std::string, std::string> environment;
  std::string code_pages;
  std::size_t width = 0;
  std::vector<std::string> rows;
};

Call recorded_call(const fs::path& folder, int n) {
  Call call;
  std::istringstream lines(read_file(folder / ("call-" + std::to_string(n) + ".txt")));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("arg ")) call.args.push_back(line.substr(4));
    else if (line.starts_with("cwd ")) call.folder = line.substr(4);
    else if (auto at = line.find('=', 4); line.starts_with("env ") && at != std::string::npos)
      call.environment[line.substr(4, at - 4)] = line.substr(at + 1);
    else if (line.starts_with("codepages ")) call.code_pages = line.substr(10);
    else if (line.starts_with("width ")) call.width = std::stoul(line.substr(6));
    else if (line.starts_with("row ")) call.rows.push_back(line.substr(4));
  }
  return call;
}

// Screen cells of a row: one for each character (none here lies outside the Basic Multilingual
// Plane or is drawn double-wide).
std::size_t cells(const std::string& row) {
  return static_cast<std::size_t>(std::ranges::count_if(row, [](char c) { return (c & 0xC0) != 0x80; }));
}

// The screen's lines as written: a full row goes on in the next one.
std::vector<std::string> shown_lines(const Call& console) {
  std::vector<std::string> lines;
  bool wrapped = false;
  for (const std::string& row : console.rows) {
    if (wrapped) lines.back() += row;
    else lines.push_back(row);
    wrapped = cells(row) >= console.width;
  }
  return lines;
}

class WindowsProgram : public testing::Test {
 protected:
  RunResult run(std::vector<std::string> args, RunOptions options = {}) {
    options.args = {"--auth-server", server.base_url()};
    options.args.insert(options.args.end(), args.begin(), args.end());
    return box.run(options);
  }

  Sandbox box;
  test_server::Server server;
};

TEST_F(WindowsProgram, VersionHelpAndCommandLineErrorsEndWithoutPause) {
  auto version = box.run({.args = {"--version"}});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "virovudized-cli 1.7.0\n");
  auto help = box.run({.args = {"--help"}});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out, HasSubstr("virovudized-cli 1.7.0"));
  EXPECT_THAT(help.err, IsEmpty());
  auto error = box.run({.args = {"update", "--dry", "--dry"}});
  EXPECT_EQ(error.exit_code, 2);
  EXPECT_THAT(error.err, HasSubstr("--help"));
  EXPECT_THAT(error.out, IsEmpty());
  EXPECT_THAT(box.pause_calls(), IsEmpty());
}

TEST_F(WindowsProgram, DeclaresItselfAwareOfLongPathsInItsManifest) {
  // The system lifts the 260-character limit only for programs whose manifest says so.
  const std::string program = read_file(box.executable_folder() / "virovudized-cli.exe");
  EXPECT_THAT(program, HasSubstr("<ws2:longPathAware>true</ws2:longPathAware>"));
}

TEST_F(WindowsProgram, FailedCommandLogsOneErrorThenPausesAndExitsOne) {
  auto result = box.run({.args = {"--auth-server", "http://127.0.0.1:1", "update"}});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(count(result.err, " ERROR virovudized_cli] "), 1) << result.err;
  EXPECT_EQ(box.pause_calls(), std::vector<std::string>{"/c pause"});
  // The pause inherits the launcher's working folder.
  EXPECT_EQ(recorded_call(box.executable_folder(), 1).folder, windows_path(box.executable_folder()));
}

TEST_F(WindowsProgram, PanicExitsWith101WithoutPause) {
  // The location file cannot be written over a folder of its name.
  fs::create_directory(box.executable_folder() / ".zarvolocation");
  auto result = box.run({.args = {"--data", windows_path(box.root() / "state"), "signout", "--offline"}});
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_THAT(result.err, HasSubstr("panicked"));
  EXPECT_THAT(box.pause_calls(), IsEmpty());
}

TEST_F(WindowsProgram, RegisterAsksBothPasswordsOnTheConsoleAndReadsThemFromStandardInput) {
  server.script("/authserver/register", {{200, "null"}});
  auto result = run({"register", "-u", "alice"}, {.input = "pw 1\npw 1\n", .with_terminal = true});
  // Both prompts, and no echo of what was typed.
  EXPECT_EQ(console_lines(result.terminal), (std::vector<std::string>{"Password:", "Repeat password:"}));
  EXPECT_THAT(result.err, HasSubstr("INFO  virovudized_cli] Registered!"));
  EXPECT_EQ(server.bodies_sent_to("/authserver/register"),
            std::vector<std::string>{R"({"username":"alice","password":"pw 1"})"});
}

// The console hands over its code page's bytes when read as a file (é is 0x82 in code page 437).
TEST_F(WindowsProgram, RegisterTakesNonAsciiTypedAtTheConsoleWhateverItsCodePage) {
  server.script("/authserver/register", {{200, "null"}});
  auto result = run({"register"}, {.input = "Jos\xC3\xA9\rp\xC3\xA4\xE2\x82\xAC\rp\xC3\xA4\xE2\x82\xAC\r",
                                   .with_terminal = true,
                                   .input_from_terminal = true});
  EXPECT_THAT(result.err, HasSubstr("INFO  virovudized_cli] Registered!"));
  EXPECT_EQ(server.bodies_sent_to("/authserver/register"),
            std::vector<std::string>{"{\"username\":\"Jos\xC3\xA9\",\"password\":\"p\xC3\xA4\xE2\x82\xAC\"}"});
  const Call pause = recorded_call(box.executable_folder(), 1);
  EXPECT_EQ(pause.code_pages, "437 437");
  // The name is echoed as typed, the passwords not at all.
  EXPECT_THAT(pause.rows, testing::IsSupersetOf({"Username: Jos\xC3\xA9", "Password:", "Repeat password:"}));
}

TEST_F(WindowsProgram, PasswordPromptWithoutConsoleFailsTheCommand) {
  auto result = run({"register", "-u", "alice"}, {.input = "pw\npw\n"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(count(result.err, " ERROR virovudized_cli] "), 1) << result.err;
  EXPECT_THAT(server.requests(), IsEmpty());
}

TEST_F(WindowsProgram, SignoutAsksThePasswordOnTheConsoleAndForgetsTheLogin) {
  const auto dir = state_folder(box.root() / "state", true);
  server.script("/authserver/signout", {{204, ""}});
  auto result = run({"--data", windows_path(dir), "signout"},
                    {.input = std::string(saved_password) + "\n", .with_terminal = true});
  EXPECT_EQ(console_lines(result.terminal), std::vector<std::string>{"Password:"});
  EXPECT_THAT(result.err, HasSubstr("INFO  virovudized::launch] Signed out"));
  EXPECT_EQ(server.bodies_sent_to("/authserver/signout"),
            std::vector<std::string>{std::string(R"({"username":"Steve","password":")") + saved_password + "\"}"});
  EXPECT_FALSE(still_signed_in(dir));
}

TEST_F(WindowsProgram, NonAsciiStateFolderOnTheCommandLine) {
  const auto dir = state_folder(box.root() / "Zoë 状態", true);
  auto result = run({"--data", windows_path(dir), "signout", "--offline"});
  EXPECT_THAT(result.err, HasSubstr("Forgeting only local token."));
  EXPECT_THAT(result.err, Not(HasSubstr("ERROR")));
  EXPECT_FALSE(still_signed_in(dir));
  EXPECT_EQ(read_file(box.executable_folder() / ".zarvolocation"), windows_path(dir));
}

class WindowsUpdate : public WindowsProgram {
 protected:
  // Serves a pack of `version` whose files hold `content`.
  void serve_pack(const std::string& version, const std::string& content) {
    const fs::path tree = box.root() / ("pack-" + version);
    write_file(tree / "zozevozezad-client" / "start.bat", "@echo " + content + "\r\n");
    write_file(tree / "zozevozezad-client" / "mods" / (content + ".jar"), content);
    serve_tree(version, tree);
  }

  // Serves the pack of `version` made of `tree`.
  void serve_tree(const std::string& version, const fs::path& tree) {
    const fs::path archive = box.root() / ("pack-" + version + ".zip");
    ASSERT_TRUE(testsupport::make_archive_with(testsupport::ArchiveTool::PythonDeflate, tree, archive));
    server.serve_file("/client-" + version + ".zip", archive);
    yggdrasil::MetaPayload metadata;
    metadata.meta.launcher_version = semver::parse("1.7.0").value();
    metadata.meta.client_version = semver::parse(version).value();
    const std::string client = server.base_url() + "/client-" + version + ".zip";
    metadata.meta.links.emplace().client = yggdrasil::PlatformLinks{client, client, client};
    server.serve_metadata(yggdrasil::write_meta_payload(metadata));
  }

  fs::path client_folder() const { return box.executable_folder() / ".zozevozezad"; }
};

TEST_F(WindowsUpdate, FirstInstallThenAMinorUpdateWithItsBackup) {
  serve_pack("1.6.0", "old");
  auto first = run({"update"});
  EXPECT_THAT(first.err, Not(HasSubstr("ERROR"))) << first.err;
  EXPECT_EQ(read_file(client_folder() / "start.bat"), "@echo old\r\n");
  EXPECT_EQ(read_file(client_folder() / ".virovudized"), "client = \"1.6.0\"\n");

  serve_pack("1.7.0", "new");
  auto second = run({"update"});
  EXPECT_THAT(second.err, Not(HasSubstr("ERROR"))) << second.err;
  EXPECT_THAT(second.err, HasSubstr("INFO  virovudized::update] Performing minor copy of client from "));
  EXPECT_EQ(read_file(client_folder() / ".virovudized"), "client = \"1.7.0\"\n");
  EXPECT_EQ(read_file(client_folder() / "start.bat"), "@echo new\r\n");
  EXPECT_EQ(read_file(client_folder() / "mods" / "new.jar"), "new");
  EXPECT_EQ(read_file(client_folder() / "mods" / "old.jar"), "old");  // a minor copy keeps what the pack lacks
  const fs::path backup = box.executable_folder() / ".zozevozezad_backup_0";
  EXPECT_EQ(read_file(backup / "start.bat"), "@echo old\r\n");
  EXPECT_EQ(read_file(backup / ".virovudized"), "client = \"1.6.0\"\n");
  EXPECT_FALSE(fs::exists(backup / "mods" / "new.jar"));
}

// The Wine profile's temporary folder, the Windows program's %TEMP%.
fs::path wine_temp_folder() {
  for (const auto& user : fs::directory_iterator(fs::path(E2E_WINEPREFIX) / "drive_c" / "users"))
    if (user.path().filename() != "Public" && fs::is_directory(user.path() / "Temp")) return user.path() / "Temp";
  return {};
}

// The folder in `temp`, other than those in `known`, into which a pack is being unpacked that holds
// `own` (a relative path no other test's pack holds: tests beside this one unpack into `temp` too);
// empty when there is none.
fs::path folder_unpacking(const fs::path& temp, const std::set<fs::path>& known, const fs::path& own) {
  std::error_code code;
  for (fs::directory_iterator entry(temp, code), end; !code && entry != end; entry.increment(code))
    if (!known.contains(entry->path()) && fs::exists(entry->path() / own, code)) return entry->path();
  return {};
}

std::size_t entries_in(const fs::path& folder) {
  std::error_code code;
  std::size_t n = 0;
  for (fs::directory_iterator entry(folder, code), end; !code && entry != end; entry.increment(code)) ++n;
  return n;
}

// `--data "C:\Games\My Pack\" update`, split by the Windows rules, gives a folder with a quote and
// no subcommand; a location file saved by an editor ends in CR LF. Neither name can be a Windows
// path: refused at once with Windows' own reason, nothing downloaded, nothing remembered.
TEST_F(WindowsUpdate, AStateFolderThatCannotBeAWindowsPathIsRefusedBeforeTheDownload) {
  serve_pack("1.6.0", "old");
  const std::string folder = windows_path(box.root() / "My Pack");
  const std::string exe = "\"" + windows_path(box.executable_folder() / "virovudized-cli.exe") + "\"";
  const fs::path location = box.executable_folder() / ".zarvolocation";
  const std::string given_line =
      exe + " --auth-server " + server.base_url() + " --data \"" + folder + "\\\" update";
  auto given = box.run_exact(given_line, {});
  EXPECT_EQ(given.exit_code, 1) << given.err;
  EXPECT_THAT(given.err, HasSubstr("ERROR virovudized_cli] State directory is invalid: Path " + folder +
                                   "\" update cannot be looked up: "));
  EXPECT_THAT(given.err, HasSubstr("(os error 123)\n"));
  EXPECT_FALSE(fs::exists(location));

  write_file(location, folder + "\r\n");
  auto remembered = run({"update"});
  EXPECT_EQ(remembered.exit_code, 1) << remembered.err;
  std::string quoted_folder;  // backslashes doubled
  for (char c : folder) quoted_folder += c == '\\' ? std::string("\\\\") : std::string(1, c);
  EXPECT_THAT(remembered.err, HasSubstr("names \"" + quoted_folder + "\\r\\n\", which cannot be looked up: "));
  EXPECT_THAT(remembered.err, HasSubstr("(os error 123) (give the state folder with --data to rewrite it)\n"));
  EXPECT_EQ(read_file(location), folder + "\r\n");
  EXPECT_TRUE(server.requests_to("/client-1.6.0.zip").empty());
  EXPECT_FALSE(fs::exists(box.root() / "My Pack"));
}

// "Jörg" piped from cmd in code page 850: the name fails as a password of those bytes does.
TEST_F(WindowsProgram, APipedNameThatIsNotUtf8FailsTheCommandAndThePauseRuns) {
  auto result = run({"register", "-p", "pw"}, {.input = "J\x94rg\r\n"});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_THAT(result.err, HasSubstr("ERROR virovudized_cli] stream did not contain valid UTF-8\n"));
  EXPECT_EQ(box.pause_calls(), std::vector<std::string>{"/c pause"});
  EXPECT_TRUE(server.requests_to("/authserver/register").empty());
}

// Ctrl-C typed at Wine's console while the unpacking threads hold files open in the unpacked
// folder, at several moments of the unpacking.
TEST_F(WindowsUpdate, CtrlCWhileUnpackingRemovesTheUnpackedFolderAndLeavesTheClientFolderAsItWas) {
  serve_pack("1.6.0", "old");
  ASSERT_THAT(run({"update"}).err, Not(HasSubstr("ERROR")));
  const auto client_before = testsupport::tree_of(client_folder());
  const fs::path tree = box.root() / "pack-big";
  const fs::path assets = fs::path("zozevozezad-client") / "assets" / box.root().filename();
  for (int i = 0; i < 3000; ++i)
    write_file(tree / assets / std::to_string(i % 30) / std::to_string(i), std::string(64, static_cast<char>('a' + i % 26)));
  serve_tree("1.7.0", tree);
  const fs::path temp = wine_temp_folder();
  ASSERT_FALSE(temp.empty());
  // Folders there already, such as those of other tests' runs.
  std::set<fs::path> known;
  for (const auto& entry : fs::directory_iterator(temp)) known.insert(entry.path());

  // The moments: how many of the pack's 30 asset folders have been begun.
  for (std::size_t moment : {1u, 4u, 10u, 18u, 26u}) {
    fs::path unpacking;
    RunOptions options{.args = {"--auth-server", server.base_url(), "update"},
                       .with_terminal = true,
                       .input_from_terminal = true};
    options.while_running = [&](const Running& running) {
      if (!unpacking.empty()) return;
      const fs::path folder = folder_unpacking(temp, known, assets);
      if (folder.empty() || entries_in(folder / assets) < moment) return;
      unpacking = folder;
      running.type("\x03");
    };
    auto result = box.run(options);
    ASSERT_FALSE(unpacking.empty()) << "the unpacking ended before moment " << moment << "\n" << result.terminal;
    EXPECT_THAT(result.terminal, Not(HasSubstr("ERROR"))) << moment;
    EXPECT_FALSE(fs::exists(unpacking)) << moment << ": " << unpacking;
    known.insert(unpacking);
    EXPECT_EQ(testsupport::tree_of(client_folder()), client_before) << moment;
  }
}

// Ctrl-C typed while the install backs up or replaces many files: the install ends as a failure
// does, so no client file shares its data with the backup and nothing of the run stays beside the
// client folder; the run ends without logging the install's failure.
TEST_F(WindowsUpdate, CtrlCDuringTheInstallLeavesNoClientFileSharedWithTheBackupAndNoMark) {
  const fs::path tree = box.root() / "pack-many";
  for (int i = 0; i < 3000; ++i)
    write_file(tree / "zozevozezad-client" / "assets" / std::to_string(i % 30) / std::to_string(i), std::to_string(i));
  serve_tree("1.6.0", tree);
  const auto installing = [&] {
    std::error_code code;
    for (fs::directory_iterator entry(box.executable_folder(), code), end; !code && entry != end; entry.increment(code))
      if (entry->path().filename().string().starts_with(".zozevozezad.virovudized-")) return true;
    return false;
  };
  const auto shared_files = [&] {
    std::vector<std::string> shared;
    for (const auto& item : fs::recursive_directory_iterator(client_folder()))
      if (item.is_regular_file() && fs::hard_link_count(item.path()) > 1) shared.push_back(item.path().string());
    return shared;
  };
  struct Moment {
    const char* name;
    std::function<bool(const Running&)> reached;
  };
  const Moment moments[] = {
      {"backup", [&](const Running&) { return installing(); }},
      {"copy", [&](const Running&) { return fs::exists(box.executable_folder() / ".zozevozezad_backup_0"); }},
  };
  for (const auto& moment : moments) {
    fs::remove_all(client_folder());
    for (const auto& entry : fs::directory_iterator(box.executable_folder()))
      if (entry.path().filename().string().starts_with(".zozevozezad_backup_")) fs::remove_all(entry.path());
    ASSERT_THAT(run({"update"}).err, Not(HasSubstr("ERROR")));
    write_file(client_folder() / ".virovudized", "client = \"1.5.0\"\n");
    const auto before = testsupport::tree_of(client_folder());
    bool typed = false;
    RunOptions options{.args = {"--auth-server", server.base_url(), "update"}, .with_terminal = true, .input_from_terminal = true};
    options.while_running = [&](const Running& running) {
      if (typed || !moment.reached(running)) return;
      running.type("\x03");
      typed = true;
    };
    auto result = box.run(options);
    ASSERT_TRUE(typed) << moment.name << ": the update ended first\n" << result.terminal;
    EXPECT_THAT(result.terminal, Not(HasSubstr("ERROR"))) << moment.name;
    EXPECT_FALSE(installing()) << moment.name;
    EXPECT_EQ(shared_files(), std::vector<std::string>{}) << moment.name;
    const fs::path backup = box.executable_folder() / ".zozevozezad_backup_0";
    if (fs::exists(backup)) {
      EXPECT_EQ(testsupport::tree_of(backup), before) << moment.name;
    }
  }
}

// Log lines and the bar on a console in code page 437, read back from its screen.
TEST_F(WindowsUpdate, ConsoleShowsNonAsciiFoldersAsWrittenAndTheBarOnOneRow) {
  const fs::path dir = state_folder(box.root() / "Spiele \xC3\x9C" / "Lan\xC3\xA7" "eur \xD1\x91\xD0\xB6", false);
  serve_pack("1.6.0", "new");
  auto result = run({"--data", windows_path(dir), "update"},
                    {.with_terminal = true, .terminal_columns = 100, .error_to_terminal = true});
  EXPECT_EQ(read_file(dir / ".virovudized"), "client = \"1.6.0\"\n") << result.err;
  const Call pause = recorded_call(box.executable_folder(), 1);
  EXPECT_EQ(pause.code_pages, "437 437");
  ASSERT_EQ(pause.width, 100u);
  const std::vector<std::string> lines = shown_lines(pause);
  EXPECT_THAT(lines, testing::Contains(HasSubstr("INFO  virovudized::state] Found existing state dir at " + windows_path(dir))));
  // The bar is drawn in place on one row, short of the last column: no redraw left a row behind.
  std::vector<std::string> bar_lines;
  for (const std::string& line : lines)
    if (line.find("[00:") != std::string::npos) bar_lines.push_back(line);  // the elapsed time
  ASSERT_EQ(bar_lines.size(), 1u) << testing::PrintToString(lines);
  EXPECT_EQ(cells(bar_lines[0]), 99u) << bar_lines[0];
  EXPECT_THAT(bar_lines[0], testing::StartsWith("  [00:00:0"));
}

// Paths past the 260 characters of Windows' older calls: a pack whose mod tree is that deep, or a
// state folder whose own path is that long.
struct LongPathCase {
  std::string name;
  std::size_t mod_tree_length;     // of the deep folder below the client folder
  std::size_t state_folder_length;  // of the state folder's Windows path; 0 for the default one
};

void PrintTo(const LongPathCase& c, std::ostream* out) { *out << c.name; }

// Folder names of 20 characters below `base` until the path has at least `length` characters.
fs::path deep_path(fs::path base, std::size_t length, const std::function<std::size_t(const fs::path&)>& measure) {
  for (int level = 0; measure(base) < length; ++level) base /= "level-" + std::to_string(100 + level) + "-long-name";
  return base;
}

class WindowsLongPaths : public WindowsUpdate, public testing::WithParamInterface<LongPathCase> {
 protected:
  // Serves `version` with a file at the deep folder, named after the sandbox so that no other
  // test's unpacked pack holds it.
  void serve_deep_pack(const std::string& version, const std::string& content) {
    write_file(box.root() / ("pack-" + version) / "zozevozezad-client" / deep_folder / unique_name(), content);
    serve_pack(version, content);
  }

  std::string unique_name() const { return box.root().filename().string() + ".jar"; }

  // Unpacked packs of this test left in Wine's %TEMP%.
  std::vector<fs::path> unpacked_left_in_temp() const {
    std::vector<fs::path> left;
    for (const auto& user : fs::directory_iterator(fs::path(E2E_WINEPREFIX) / "drive_c" / "users")) {
      std::error_code code;
      for (fs::directory_iterator item(user.path() / "Temp", code), end; !code && item != end; item.increment(code))
        if (fs::exists(item->path() / "zozevozezad-client" / deep_folder / unique_name())) left.push_back(item->path());
    }
    return left;
  }

  fs::path deep_folder = deep_path("mods", GetParam().mod_tree_length, [](const fs::path& p) { return p.string().size(); });
};

TEST_P(WindowsLongPaths, FirstInstallThenTwoMinorUpdatesWithTheirBackups) {
  std::vector<std::string> data;
  fs::path client = client_folder();
  if (GetParam().state_folder_length > 0) {
    client = deep_path(box.root() / "state", GetParam().state_folder_length,
                       [](const fs::path& p) { return windows_path(p).size(); });
    data = {"--data", windows_path(client)};
  }
  const std::vector<std::string> versions = {"1.6.0", "1.7.0", "1.8.0"};
  for (const std::string& version : versions) {
    serve_deep_pack(version, "v" + version);
    std::vector<std::string> args = data;
    args.push_back("update");
    auto result = run(args);
    ASSERT_THAT(result.err, Not(HasSubstr("ERROR"))) << version << "\n" << result.err;
    EXPECT_EQ(read_file(client / ".virovudized"), "client = \"" + version + "\"\n");
    EXPECT_EQ(read_file(client / deep_folder / unique_name()), "v" + version);
    EXPECT_EQ(read_file(client / "mods" / ("v" + version + ".jar")), "v" + version);
  }
  EXPECT_EQ(read_file(client / "mods" / "v1.6.0.jar"), "v1.6.0");  // a minor copy keeps what the pack lacks
  for (std::size_t n = 0; n < 2; ++n) {
    const fs::path backup = client.parent_path() / (client.filename().string() + "_backup_" + std::to_string(n));
    EXPECT_EQ(read_file(backup / ".virovudized"), "client = \"" + versions[n] + "\"\n");
    EXPECT_EQ(read_file(backup / deep_folder / unique_name()), "v" + versions[n]);
  }
  for (const auto& item : fs::directory_iterator(client.parent_path()))
    EXPECT_THAT(item.path().filename().string(), Not(HasSubstr(".virovudized-")));  // no work folder beside
  EXPECT_THAT(unpacked_left_in_temp(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowsLongPaths,
                         testing::Values(LongPathCase{"DeepModTree", 342, 0}, LongPathCase{"LongStateFolder", 20, 281}),
                         [](const testing::TestParamInfo<LongPathCase>& test) { return test.param.name; });

// What Wine's relay trace shows of the calls the program made into kernel32 (which Wine hands on to
// kernelbase): one line "tid:Call KERNEL32.Name(arguments) ret=..." as it is made, one line
// "tid:Ret  KERNEL32.Name() retval=..." as it returns.
struct SystemCall {
  std::string thread;
  std::string function;
  std::vector<std::string> arguments;  // as printed: numbers in hexadecimal, a text as its address and L"..."
  std::string result;                  // the return value in hexadecimal; empty when no return was traced
};

// The line's call or return of kernel32 or kernelbase: the thread, the function and what follows it.
std::optional<std::array<std::string, 3>> kernel_line(const std::string& line, std::string_view kind) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return std::nullopt;
  for (const std::string_view module : {"KERNEL32.", "kernelbase."}) {
    const std::string head = std::string(kind) + std::string(module);
    if (line.compare(colon + 1, head.size(), head) == 0) {
      const std::size_t name = colon + 1 + head.size(), open = line.find('(', name);
      if (open == std::string::npos) return std::nullopt;
      return std::array<std::string, 3>{line.substr(0, colon), line.substr(name, open - name), line.substr(open)};
    }
  }
  return std::nullopt;
}

// "(a,b L"x,y",c) ret=..." as its arguments, commas inside texts kept.
std::vector<std::string> traced_arguments(const std::string& rest) {
  std::vector<std::string> arguments(1);
  bool in_text = false;
  for (std::size_t i = 1; i < rest.size() && !(rest[i] == ')' && !in_text); ++i) {
    if (in_text && rest[i] == '\\' && i + 1 < rest.size()) {
      arguments.back() += rest.substr(i++, 2);
      continue;
    }
    if (rest[i] == '"') in_text = !in_text;
    if (rest[i] == ',' && !in_text) arguments.emplace_back();
    else arguments.back() += rest[i];
  }
  return arguments;
}

std::vector<SystemCall> kernel_calls(const std::string& trace) {
  std::vector<SystemCall> calls;
  std::map<std::string, std::vector<std::size_t>> open_calls;  // by thread
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    if (auto call = kernel_line(line, "Call ")) {
      open_calls[(*call)[0]].push_back(calls.size());
      calls.push_back({(*call)[0], (*call)[1], traced_arguments((*call)[2]), {}});
    } else if (auto ret = kernel_line(line, "Ret  ")) {
      auto& open = open_calls[(*ret)[0]];
      const std::size_t at = (*ret)[2].find("retval=");
      if (open.empty() || calls[open.back()].function != (*ret)[1] || at == std::string::npos) continue;
      calls[open.back()].result = (*ret)[2].substr(at + 7, (*ret)[2].find(' ', at) - at - 7);
      open.pop_back();
    }
  }
  return calls;
}

// The text of a traced text argument, escapes as printed (a long one cut short); empty for other arguments.
std::string traced_text(const std::string& argument) {
  const std::size_t open = argument.find("L\"");
  return open == std::string::npos ? std::string() : argument.substr(open + 2, argument.size() - open - 3);
}

// A path as the relay trace prints it inside L"..." and the quoted form shows it: backslashes doubled.
std::string doubled_backslashes(const std::string& windows_path) {
  std::string text;
  for (char c : windows_path) text += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return text;
}

// A default Windows 10 or 11 refuses a plain path past 260 characters in every file call, whatever
// the manifest says; Wine does not, so its relay trace shows the form each call was given. The
// full path itself is worked out from the plain one (GetFullPathNameW), which like the conversions
// of text touches no file.
TEST_F(WindowsUpdate, EveryFileCallNamesALongStateFolderInTheExtendedForm) {
  const fs::path client = deep_path(box.root() / "state", 281, [](const fs::path& p) { return windows_path(p).size(); });
  // The trace cuts texts short after 256 characters: the calls are known by the folder that holds
  // the state folder, which lies in this test's sandbox alone.
  const std::string below_sandbox_state = doubled_backslashes(windows_path(box.root() / "state"));
  const std::map<std::string, std::string> relay = {{"WINEDEBUG", "+relay"}};
  const std::set<std::string> text_operations = {"GetFullPathNameW", "WideCharToMultiByte", "MultiByteToWideChar"};
  for (const std::string version : {"1.6.0", "1.7.0"}) {
    serve_pack(version, "v" + version);
    auto result = run({"--data", windows_path(client), "update"}, {.environment = relay});
    ASSERT_EQ(read_file(client / ".virovudized"), "client = \"" + version + "\"\n") << version;
    std::size_t naming = 0;
    for (const SystemCall& call : kernel_calls(result.err)) {
      if (text_operations.contains(call.function)) continue;
      for (const std::string& argument : call.arguments) {
        const std::string text = traced_text(argument);
        if (text.find(below_sandbox_state) == std::string::npos) continue;
        ++naming;
        EXPECT_TRUE(text.starts_with(R"(\\\\?\\)")) << call.function << " " << argument;
      }
    }
    EXPECT_GT(naming, 20u) << version;  // the state file, the lock, the backup and the copy
  }
}

// Deleting asks first for the name to go at once, also of a read-only file (FileDispositionInfoEx
// with FILE_DISPOSITION_FLAG_DELETE, POSIX_SEMANTICS and IGNORE_READONLY_ATTRIBUTE), which Windows
// 10 1809 and later take on NTFS; where the system refuses the request, as Wine 8 does, the name
// goes when the last handle closes (FileDispositionInfo). The flags themselves are not in the trace.
TEST_F(WindowsUpdate, EveryDeletionAsksForPosixSemanticsFirst) {
  serve_pack("1.6.0", "old");
  ASSERT_THAT(run({"update"}).err, Not(HasSubstr("ERROR")));
  serve_pack("1.7.0", "new");
  auto result = run({"update"}, {.environment = {{"WINEDEBUG", "+relay"}}});
  EXPECT_EQ(read_file(client_folder() / "start.bat"), "@echo new\r\n");
  constexpr const char* at_once = "00000015";      // FileDispositionInfoEx, four bytes of flags
  constexpr const char* when_closed = "00000004";  // FileDispositionInfo, one byte
  std::map<std::string, bool> refused_at_once;     // by thread: its last request to delete at once was refused
  std::size_t asked = 0;
  for (const SystemCall& call : kernel_calls(result.err)) {
    if (call.function != "SetFileInformationByHandle") continue;
    ASSERT_EQ(call.arguments.size(), 4u);
    if (call.arguments[1] == at_once) {
      ++asked;
      EXPECT_EQ(call.arguments[3], "00000004");
      refused_at_once[call.thread] = call.result == "00000000";
    } else if (call.arguments[1] == when_closed) {
      EXPECT_TRUE(std::exchange(refused_at_once[call.thread], false)) << "a deletion that did not ask first";
    }
  }
  EXPECT_GT(asked, 2u) << "the minor copy replaces start.bat, the backup moves files";
}

// "C:\Games\Space Pack " as typed in cmd: Windows would make the folder "Space Pack" and then
// copy into "Space Pack ", every run again.
TEST_F(WindowsUpdate, StateFolderEndingInABlankIsRefusedBeforeAnythingIsDownloaded) {
  serve_pack("1.6.0", "new");
  const std::string folder = windows_path(box.root() / "Space Pack") + " ";
  const std::string line = "\"" + windows_path(box.executable_folder() / "virovudized-cli.exe") +
                           "\" --auth-server " + server.base_url() + " --data \"" + folder + "\" update";
  auto result = box.run_exact(line, {});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_THAT(result.err, HasSubstr("ERROR virovudized_cli] State directory is invalid: Path \"" +
                                    doubled_backslashes(folder) + "\" has a name that ends in a blank or a dot"));
  EXPECT_THAT(server.requests_to("/client-1.6.0.zip"), IsEmpty());
  EXPECT_FALSE(fs::exists(box.root() / "Space Pack"));
  EXPECT_FALSE(fs::exists(box.executable_folder() / ".zarvolocation"));
}

// Wine reports every name with a leading dot as hidden; the attribute the program set is kept in
// the file's extended attribute user.DOSATTRIB (hexadecimal text), as Samba keeps it.
TEST_F(WindowsUpdate, TheLockFileBesideTheStateFolderIsHidden) {
  serve_pack("1.6.0", "new");
  ASSERT_THAT(run({"update"}).err, Not(HasSubstr("ERROR")));
  const fs::path lock = box.executable_folder() / ".zozevozezad.lock";
  char value[32] = {};
  const ssize_t length = ::getxattr(lock.c_str(), "user.DOSATTRIB", value, sizeof value - 1);
  ASSERT_GT(length, 0) << lock << ": " << std::strerror(errno);
  EXPECT_NE(std::stoul(std::string(value, static_cast<std::size_t>(length)), nullptr, 16) & 0x2, 0u) << value;
}

TEST_F(WindowsProgram, LaunchStartsStartBatThroughCmdFromTheGamePathInTheStateFolder) {
  const auto client = state_folder(box.root() / "client", false);
  // First on the game's PATH (Wine puts WINEPATH first), before Wine's own cmd.exe.
  fs::copy_file(box.executable_folder() / "cmd.exe", box.root() / "bin" / "cmd.exe");
  auto result = run({"--data", windows_path(client), "launch", "--offline", "-u", "alice", "--min-memory", "1G"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.err, Not(HasSubstr("ERROR"))) << result.err;
  ASSERT_TRUE(fs::exists(box.root() / "bin" / "call-1.txt"));
  const Call game = recorded_call(box.root() / "bin", 1);
  EXPECT_EQ(game.args, (std::vector<std::string>{"/C", "start.bat"}));
  EXPECT_EQ(game.folder, windows_path(client));
  EXPECT_EQ(game.environment.at("USERNAME"), "alice");
  EXPECT_EQ(game.environment.at("MIN_MEMORY"), "1G");
  EXPECT_EQ(game.environment.at("MAX_MEMORY"), "4096M");
  EXPECT_EQ(game.environment.at("JAVAPATH"), "java");
  EXPECT_EQ(game.environment.at("MINECRAFT_ARGS"), "");
  const std::string offline = yggdrasil::write_meta_payload(yggdrasil::offline_metadata());
  const auto* offline_bytes = reinterpret_cast<const unsigned char*>(offline.data());
  EXPECT_EQ(game.environment.at("PREFETCH"), codec::base64_encode({offline_bytes, offline.size()}));
  // The closing pause comes after the game, from the launcher's own folder.
  EXPECT_EQ(box.pause_calls(), std::vector<std::string>{"/c pause"});
}

// Exact command lines from a Windows parent: the username the server receives shows the splitting.
TEST_F(WindowsProgram, CommandLineIsSplitByTheWindowsRules) {
  struct Case {
    std::string user_argument;
    std::string json_username;
  };
  const Case cases[] = {
      {R"("a b")", R"(a b)"},               // quotes group and are dropped
      {R"(a\\b)", R"(a\\\\b)"},             // backslashes not before a quote stay
      {R"("a\"b")", R"(a\"b)"},             // an odd run before a quote makes it literal
      {R"(a\\\"b)", R"(a\\\"b)"},           // three backslashes and a quote: one backslash, a quote
      {R"(a\\"b c")", R"(a\\b c)"},         // an even run halves, the quote opens quoting
      {R"("a""b")", R"(a\"b)"},             // two quotes inside quotes give one
      {R"("x"y)", R"(xy)"},                 // quoting closes, the argument goes on
      {"\"\xC3\xA9\xE7\x8A\xB6\"", "\xC3\xA9\xE7\x8A\xB6"},  // UTF-16 text reaches the parser as UTF-8
  };
  server.script("/authserver/register", {{200, "null"}});
  for (const Case& c : cases) {
    const std::string line = "\"" + windows_path(box.executable_folder() / "virovudized-cli.exe") +
                             "\" --auth-server " + server.base_url() + "  register\t-u " + c.user_argument + " -p \"\"";
    auto result = box.run_exact(line, {});
    EXPECT_EQ(result.exit_code, 0) << line << "\n" << result.err;
    auto bodies = server.bodies_sent_to("/authserver/register");
    ASSERT_FALSE(bodies.empty()) << line << "\n" << result.err;
    EXPECT_EQ(bodies.back(), R"({"username":")" + c.json_username + R"(","password":""})") << line;
    server.script("/authserver/register", {{200, "null"}});
  }
}

}  // namespace
}  // namespace e2e
