/*
 * Tests for install_decision and update_client: which kind of install, full, minor, major or none,
 * follows from the installed and server versions, and what an update does to the state folder, its
 * backup beside it and the temporary folder. The fixture zips the pack under a
 * "zozevozezad-client" folder, serves it from a local test server and points the temporary folder
 * into a scratch folder, so each test can check that nothing is left there. Tests call
 * update_client with the state folder, the server metadata, a dry-run flag and the runtime, then
 * compare file trees, the recorded state file, captured log lines and the requests the server saw.
 */
#include "update/client_update.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "codec/quote.hpp"
#include "log/testing.hpp"
#include "platform/file_system.hpp"
#include "runtime/runtime.hpp"
#include "state/last_login.hpp"
#include "state/launcher_info.hpp"
#include "support/tmpfs_mount.hpp"
#include "support/zip_builder.hpp"
#include "test_server.hpp"

namespace {

using namespace testsupport;
using namespace virovudized;
using testing::ElementsAre;
using testing::IsEmpty;
using Tree = std::map<std::string, std::string>;

// value() throws on text that does not parse; only valid literals are passed here.
semver::Version version(const char* text) { return semver::parse(text).value(); }

TEST(InstallDecision, BuildIdentifiersAloneAreTheSameVersionAndOnlyAHigherMajorIsMajor) {
  struct Case {
    std::optional<const char*> installed;
    const char* server;
    ClientInstall decision;
  };
  // No install gives Full; build identifiers alone (+b1 vs +b2) give None; a pre-release to its
  // release, or a lower server version, gives Minor; only a higher server major gives Major, while
  // 2.0.0 to 1.9.0 stays Minor.
  const std::vector<Case> cases = {
      {std::nullopt, "1.6.0", ClientInstall::Full},   {"1.6.0", "1.6.0", ClientInstall::None},
      {"1.6.0+b1", "1.6.0+b2", ClientInstall::None},  {"1.6.0-rc.1", "1.6.0", ClientInstall::Minor},
      {"1.6.0-1", "1.6.0-a", ClientInstall::Minor},   {"1.6.0", "1.5.0", ClientInstall::Minor},
      {"1.6.0", "1.7.0", ClientInstall::Minor},       {"2.0.0", "1.9.0", ClientInstall::Minor},
      {"1.6.0", "2.0.0", ClientInstall::Major},
  };
  for (const auto& c : cases) {
    const auto installed = c.installed ? std::optional(version(*c.installed)) : std::nullopt;
    // The streamed text names the failing case, e.g. "none -> 1.6.0".
    EXPECT_EQ(install_decision(installed, version(c.server)), c.decision) << c.installed.value_or("none") << " -> " << c.server;
  }
}

// The client pack: no "scripts" and no "start.bat".
const Tree pack = {
    {"start.sh", "#!/bin/sh\necho new\n"}, {"servers.dat", "new servers"},
    {"mods/", ""}, {"mods/shared.jar", "new shared"},
    {"config/", ""}, {"config/c.cfg", "new config"},
};

class ClientUpdate : public testing::Test {
 protected:
  // The temporary folder must exist since the override points at it; the pack is zipped with its
  // entries under "zozevozezad-client" and served as /pack.zip.
  void SetUp() override {
    fs::create_directories(temporary_folder());
    const fs::path tree = scratch_.path() / "pack";
    make_tree(tree / "zozevozezad-client", pack);
    ASSERT_TRUE(make_archive_with(ArchiveTool::ZipDeflate, tree, archive()));
    server_.serve_file("/pack.zip", archive());
  }

  // Backups are made beside this folder, as games/.zozevozezad_backup_0.
  fs::path state_dir() const { return scratch_.path() / "games" / ".zozevozezad"; }
  fs::path temporary_folder() const { return scratch_.path() / "tmp"; }
  fs::path archive() const { return scratch_.path() / "pack.zip"; }
  std::string quoted(const fs::path& path) const { return codec::quoted_path(path); }
  // The quoted form of `path` without its closing quote, and a separator in quoted form.
  std::string unclosed_quote(const fs::path& path) const { return quoted(path).substr(0, quoted(path).size() - 1); }
  // Quoting "a" plus a trailing separator and dropping the closing quote leaves the opening quote,
  // the "a" and the separator; substr(2) drops the first two characters, leaving the separator as
  // the quoting writes it, "/" on POSIX.
  std::string separator() const { return unclosed_quote(fs::path("a") / "").substr(2); }

  yggdrasil::MetaPayload metadata(std::optional<const char*> client_version = "1.6.0",
                                  const std::string& path = "/pack.zip") const {
    yggdrasil::MetaPayload payload;
    // With no version given the metadata has none, as a server answer without a client version
    // would.
    if (client_version) payload.meta.client_version = version(*client_version);
    const std::string link = server_.base_url() + path;
    // The same link is set for all three platform fields, so the test does not depend on which one
    // the update picks.
    payload.meta.links.emplace().client = yggdrasil::PlatformLinks{link, link, link};
    return payload;
  }

  // An installed client with a saved login and the player's own files beside the client entries.
  void install_old_client(const char* installed_version) {
    // mods/shared.jar is also in the pack, mods/extra.jar and saves are the player's own, and
    // scripts is a client entry the pack no longer has.
    make_tree(state_dir(), {{"mods/", ""}, {"mods/shared.jar", "old shared"}, {"mods/extra.jar", "player's mod"},
                            {"scripts/", ""}, {"scripts/s.js", "old script"}, {"saves/", ""}, {"saves/w.dat", "progress"}});
    yggdrasil::LastLogin login{"access", "client", {}};
    auto sealed = encrypt_last_login(login, "pw");
    // The login sealed with "pw" is recorded with the version; an update is expected to drop it,
    // leaving nullopt.
    ASSERT_TRUE(save_launcher_info(state_dir(), LauncherInfo{version(installed_version), *sealed}).has_value());
  }

  std::string failure(const std::expected<void, LauncherError>& result) const {
    // Maps success to "no error" so an ASSERT_EQ against it prints the error message when the
    // update fails.
    return result ? "no error" : result.error().message();
  }

  ScratchFolder scratch_;
  // Declared after scratch_ so the scratch path exists when the override starts; destruction runs
  // in reverse, restoring the override before the scratch folder goes.
  TemporaryFolderOverride tmpdir_{scratch_.path() / "tmp"};
  runtime::Runtime runtime_;
  test_server::Server server_;
};

TEST_F(ClientUpdate, FirstInstallCopiesTheWholePackAndRecordsTheVersion) {
  // A pack whose answer declares no length is installed as well.
  for (auto delivery : {test_server::Delivery::Declared, test_server::Delivery::Undeclared}) {
    // Each round starts from no state folder, so both deliveries are first installs.
    fs::remove_all(state_dir());
    server_.serve_file("/pack.zip", archive(), delivery);
    logging::testing::CapturedLines log;
    ASSERT_EQ(failure(update_client(state_dir(), metadata(), false, runtime_)), "no error");
    Tree expected = pack;
    // The state file records only the client version.
    expected[".virovudized"] = "client = \"1.6.0\"\n";
    EXPECT_EQ(tree_of(state_dir()), expected);
    EXPECT_EQ(load_launcher_info(state_dir()).value(), (LauncherInfo{version("1.6.0"), std::nullopt}));
    // The copy line names the unpacked folder inside the temporary folder, whose name starts with
    // ".tmp"; its random end is checked separately below.
    EXPECT_THAT(log.messages(), ElementsAre("Updating to version 1.6.0", "Unpacking client",
                                            testing::StartsWith("Performing full copy of client from " +
                                                                unclosed_quote(temporary_folder() / ".tmp"))));
    EXPECT_THAT(log.messages()[2], testing::EndsWith(separator() + "zozevozezad-client\" to " + quoted(state_dir())));
    // The unpacked folder is removed after a successful copy.
    EXPECT_TRUE(is_empty_folder(temporary_folder()));
  }
}

TEST_F(ClientUpdate, SameVersionDownloadsAndWritesNothing) {
  // The user's folders beside the client folder, named as the launcher's work folders once were.
  install_old_client("1.6.0+b1");
  const fs::path games = state_dir().parent_path();
  for (const char* name : {".zozevozezad.old-backup", ".zozevozezad.new-AbC123", ".zozevozezad.backup-241216",
                           ".zozevozezad.virovudized-old-AbC123"})
    write_file(games / name / "mine.txt", "the user's");
  const Tree before = tree_of(games);
  logging::testing::CapturedLines log;
  // 1.6.0+b1 and 1.6.0+b2 differ only in build identifiers, so nothing is downloaded, nothing
  // under games changes and a single info line is logged.
  ASSERT_EQ(failure(update_client(state_dir(), metadata("1.6.0+b2"), false, runtime_)), "no error");
  EXPECT_EQ(log.lines(), (std::vector<logging::testing::Line>{
                             {logging::Level::Info, "virovudized::update", "Client is up to date with version 1.6.0+b2"}}));
  EXPECT_EQ(tree_of(games), before);
  // Not even the pack is requested.
  EXPECT_THAT(server_.requests(), IsEmpty());
}

TEST_F(ClientUpdate, NewerVersionBacksUpCopiesAndDropsTheSavedLogin) {
  struct Case {
    const char* server;
    const char* copy_line;
    bool old_entries_stay;  // the major copy replaces the client entries whole, the minor copy copies over them
  };
  for (const Case& c : {Case{"2.0.0", "Performing major copy of client from ", false},
                        Case{"1.7.0", "Performing minor copy of client from ", true}}) {
    fs::remove_all(scratch_.path() / "games");
    install_old_client("1.6.0");
    const Tree before = tree_of(state_dir());
    logging::testing::CapturedLines log;
    ASSERT_EQ(failure(update_client(state_dir(), metadata(c.server), false, runtime_)), "no error") << c.server;
    // The backup beside the state folder holds the whole tree as it was, saved login included.
    EXPECT_EQ(tree_of(state_dir().parent_path() / ".zozevozezad_backup_0"), before);
    EXPECT_EQ(load_launcher_info(state_dir()).value(), (LauncherInfo{version(c.server), std::nullopt}));
    EXPECT_EQ(read_file(state_dir() / "mods/shared.jar"), "new shared");
    // The player's saves survive both kinds of copy.
    EXPECT_EQ(read_file(state_dir() / "saves/w.dat"), "progress");
    EXPECT_EQ(fs::exists(state_dir() / "mods/extra.jar"), c.old_entries_stay) << c.server;
    EXPECT_EQ(fs::exists(state_dir() / "scripts"), c.old_entries_stay) << c.server;
    // "Updating to version", "Unpacking client", the backup line and the copy line.
    ASSERT_EQ(log.messages().size(), 4u);
    EXPECT_EQ(log.messages()[2], "Making backup of " + quoted(state_dir()));
    EXPECT_THAT(log.messages()[3], testing::StartsWith(c.copy_line));
  }
}

#ifndef _WIN32
// Mounts and links: POSIX only (a Windows user needs a right of its own for folder links).
TEST_F(ClientUpdate, AStateFolderOnAnotherFileSystemTakesMinorAndMajorUpdates) {
  // The state folder is a mount point, or a link to a folder on another file system.
  struct Case {
    const char* name;
    const char* server;
    bool linked;
  };
  const std::vector<Case> cases = {
      {"minor on a mount point", "1.7.0", false}, {"major on a mount point", "2.0.0", false},
      {"minor through a link", "1.7.0", true},    {"major through a link", "2.0.0", true},
  };
  for (const auto& c : cases) {
    fs::remove_all(scratch_.path() / "games");
    // The state folder is either itself the mount point or a link to a folder mounted elsewhere.
    const fs::path mount_point = c.linked ? scratch_.path() / "elsewhere" : state_dir();
    TmpfsMount other(mount_point);
    if (!other.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    if (c.linked) {
      fs::create_directories(state_dir().parent_path());
      fs::create_directory_symlink(mount_point, state_dir());
    }
    install_old_client("1.6.0");
    const Tree before = tree_of(state_dir());
    ASSERT_EQ(failure(update_client(state_dir(), metadata(c.server), false, runtime_)), "no error") << c.name;
    EXPECT_EQ(load_launcher_info(state_dir()).value(), (LauncherInfo{version(c.server), std::nullopt})) << c.name;
    EXPECT_EQ(read_file(state_dir() / "mods/shared.jar"), "new shared") << c.name;
    EXPECT_EQ(tree_of(state_dir().parent_path() / ".zozevozezad_backup_0"), before) << c.name;
    // A linked state folder stays a link rather than being replaced by a folder.
    EXPECT_EQ(fs::is_symlink(state_dir()), c.linked) << c.name;
    // The games folder holds exactly the state folder and its backup, with no work folder left
    // over.
    EXPECT_EQ(std::distance(fs::directory_iterator(state_dir().parent_path()), fs::directory_iterator()), 2) << c.name;
    // What the update wrote through the link is on the mounted file system.
    EXPECT_EQ(tree_of(mount_point), tree_of(state_dir())) << c.name;
  }
}

TEST_F(ClientUpdate, AnInstallWritesTheStateFileThroughItsLink) {
  for (const char* server : {"1.7.0", "2.0.0"}) {
    fs::remove_all(scratch_.path() / "games");
    fs::remove_all(scratch_.path() / "kept");
    install_old_client("1.6.0");
    const fs::path target = scratch_.path() / "kept" / "state.toml";
    fs::create_directories(target.parent_path());
    // The state file is moved out and replaced by a link to it.
    fs::rename(state_dir() / ".virovudized", target);
    fs::create_symlink(target, state_dir() / ".virovudized");
    ASSERT_EQ(failure(update_client(state_dir(), metadata(server), false, runtime_)), "no error") << server;
    // The update writes through the link and leaves the link in place.
    EXPECT_TRUE(fs::is_symlink(state_dir() / ".virovudized")) << server;
    EXPECT_EQ(read_file(target), std::string("client = \"") + server + "\"\n") << server;
    // The target's folder holds only the state file afterwards, with nothing written beside it.
    EXPECT_EQ(tree_of(target.parent_path()), (Tree{{"state.toml", read_file(target)}})) << server;
  }
}
#endif

TEST_F(ClientUpdate, AFailedUpdateLeavesNoClientFileSharedWithTheBackup) {
  // The minor copy replaces config before it fails at mods, a file where the pack has a folder;
  // start.sh and servers.dat, which the pack also brings, are not reached.
  make_tree(state_dir(), {{"mods", "a file where the pack has a folder"}, {"start.sh", "old start"},
                          {"servers.dat", "old servers"}, {"config/", ""}, {"config/c.cfg", "old config"}});
  // No saved login is recorded here.
  ASSERT_TRUE(save_launcher_info(state_dir(), LauncherInfo{version("1.6.0"), std::nullopt}));
  const Tree before = tree_of(state_dir());
  // The failure is reported under the "Failed backup: " heading.
  EXPECT_THAT(failure(update_client(state_dir(), metadata("1.7.0"), false, runtime_)), testing::StartsWith("Failed backup: "));
  const fs::path backup = state_dir().parent_path() / ".zozevozezad_backup_0";
  for (const auto& [name, content] : tree_of(state_dir())) {
    if (name.ends_with("/")) continue;
    // Each remaining client file has a single name, so it is no hard link into the backup; writing
    // to it next must leave the backup as it was.
    EXPECT_EQ(platform::file_identity(state_dir() / name)->names, 1u) << name;
    write_file(state_dir() / name, "changed by the game");
  }
  EXPECT_EQ(tree_of(backup), before);
}

// Every item below `root` with its permission bits: folders as "name/", files with their content.
std::map<std::string, std::pair<fs::perms, std::string>> tree_with_modes(const fs::path& root) {
  std::map<std::string, std::pair<fs::perms, std::string>> tree;
  for (const auto& [name, content] : tree_of(root))
    tree[name] = {fs::symlink_status(root / name).permissions(), content};
  return tree;
}

// The tree as it can be compared here: Windows keeps no POSIX permission bits, so there only the
// items and their content count.
std::map<std::string, std::pair<fs::perms, std::string>> comparable(std::map<std::string, std::pair<fs::perms, std::string>> tree) {
#ifdef _WIN32
  for (auto& item : tree) item.second.first = fs::perms::none;
#endif
  return tree;
}

TEST_F(ClientUpdate, EachModeLeavesTheClientAndBackupTreesByteForByteAndModeForMode) {
  // With umask 022 newly made files come out 0644 and folders 0755, matching `file` and `folder`
  // below; the old mask is restored at the end.
  const auto old_umask = ::umask(022);
  const auto file = fs::perms(0644), folder = fs::perms(0755), state_file = fs::perms(0600);
  // An installed client whose files carry modes of their own; start.sh and mods/shared.jar are in the pack too.
  const std::map<std::string, std::pair<fs::perms, std::string>> old_client = {
      {"mods/", {folder, ""}}, {"mods/shared.jar", {fs::perms(0600), "old shared"}},
      {"mods/extra.jar", {file, "player's mod"}}, {"scripts/", {folder, ""}}, {"scripts/s.js", {file, "old script"}},
      {"start.sh", {fs::perms(0755), "#!/bin/sh\necho old\n"}}, {"saves/", {fs::perms(0700), ""}},
      {"saves/w.dat", {fs::perms(0640), "progress"}},
  };
  auto with_pack = [&](std::map<std::string, std::pair<fs::perms, std::string>> tree, const char* recorded) {
    for (const auto& [name, content] : pack) {
      const bool replaced = tree.contains(name);  // an overwritten file keeps its mode
      // A pack entry the tree already holds keeps its old mode with the new content; a new one
      // gets the default. In a minor update start.sh stays 0755; in a major one it is removed
      // first and so comes back 0644.
      tree[name] = {replaced ? tree[name].first : (name.ends_with("/") ? folder : file), content};
    }
    if (recorded) tree[".virovudized"] = {state_file, std::string("client = \"") + recorded + "\"\n"};
    return tree;
  };
  auto without = [](auto tree, std::initializer_list<const char*> gone) {
    std::erase_if(tree, [&](const auto& item) {
      // Drops every entry starting with any given name: "mods" takes "mods/", "mods/shared.jar"
      // and "mods/extra.jar".
      return std::any_of(gone.begin(), gone.end(), [&](const char* name) { return item.first.starts_with(name); });
    });
    return tree;
  };
  const auto empty_tree = decltype(old_client){};
  struct Case {
    const char* name;
    std::optional<const char*> installed;  // the recorded version; none: no state file
    bool client_exists;
    const char* server;
    decltype(old_client) client_after;
    decltype(old_client) backup_after;  // empty: no backup
  };
  // A backup copies files with their modes; its folders are made anew.
  const auto backed_up = [&](std::optional<const char*> recorded) {
    auto tree = old_client;
    for (auto& [name, item] : tree)
      if (name.ends_with("/")) item.first = folder;
    if (recorded) tree[".virovudized"] = {state_file, std::string("client = \"") + *recorded + "\"\n"};
    return tree;
  };
  const std::vector<Case> cases = {
      {"first install", std::nullopt, false, "1.6.0", with_pack(empty_tree, "1.6.0"), empty_tree},
      {"full over a folder without state file", std::nullopt, true, "1.6.0", with_pack(empty_tree, "1.6.0"), backed_up(std::nullopt)},
      {"major", "1.6.0", true, "2.0.0", with_pack(without(old_client, {"mods", "scripts", "start.sh"}), "2.0.0"),
       backed_up("1.6.0")},
      {"minor", "1.6.0", true, "1.7.0", with_pack(old_client, "1.7.0"), backed_up("1.6.0")},
  };
  for (const auto& c : cases) {
    fs::remove_all(scratch_.path() / "games");
    if (c.client_exists) {
      for (const auto& [name, item] : old_client) {
        if (name.ends_with("/")) fs::create_directories(state_dir() / name);
        else write_file(state_dir() / name, item.second);
      }
      // Modes are set only once all items exist.
      for (const auto& [name, item] : old_client) fs::permissions(state_dir() / name, item.first);
    }
    if (c.installed) {
      ASSERT_TRUE(save_launcher_info(state_dir(), LauncherInfo{version(*c.installed), std::nullopt}));
    }
    ASSERT_EQ(failure(update_client(state_dir(), metadata(c.server), false, runtime_)), "no error") << c.name;
    EXPECT_EQ(comparable(tree_with_modes(state_dir())), comparable(c.client_after)) << c.name;
    const fs::path backup = state_dir().parent_path() / ".zozevozezad_backup_0";
    EXPECT_EQ(fs::exists(backup), !c.backup_after.empty()) << c.name;
    if (fs::exists(backup)) {
      EXPECT_EQ(comparable(tree_with_modes(backup)), comparable(c.backup_after)) << c.name;
    }
    // The games folder holds the state folder, plus the backup when one was made.
    EXPECT_EQ(std::distance(fs::directory_iterator(state_dir().parent_path()), fs::directory_iterator()),
              fs::exists(backup) ? 2 : 1)
        << c.name;
    // No install mode leaves the unpacked folder behind.
    EXPECT_TRUE(is_empty_folder(temporary_folder())) << c.name;
  }
  ::umask(old_umask);
}

TEST_F(ClientUpdate, DryRunKeepsTheUnpackedFolderOnlyWhenItCanBeNamed) {
  {
    logging::testing::CapturedLines log;
    ASSERT_EQ(failure(update_client(state_dir(), metadata(), true, runtime_)), "no error");
    // The kept unpacked folder is the only entry in the temporary folder, and the last log line
    // names it.
    const auto kept = fs::directory_iterator(temporary_folder())->path();
    EXPECT_EQ(log.messages().back(), "Dry run, unpacked client is located at " + quoted(kept));
    EXPECT_EQ(read_file(kept / "zozevozezad-client/start.sh"), pack.at("start.sh"));
    fs::remove_all(kept);
  }
  {
    // With only errors captured, the line naming the folder cannot be shown, so the unpacked
    // folder is not kept: the temporary folder ends up empty.
    logging::testing::CapturedLines log("error");
    ASSERT_EQ(failure(update_client(state_dir(), metadata(), true, runtime_)), "no error");
    EXPECT_THAT(log.lines(), IsEmpty());
  }
  EXPECT_TRUE(is_empty_folder(temporary_folder()));
  // A dry run never makes the state folder or its parent.
  EXPECT_FALSE(fs::exists(state_dir().parent_path()));
}

TEST_F(ClientUpdate, FailedDownloadLeavesNothingBehind) {
  // A 404 HTML page is not a zip, so unpacking fails; the truncated delivery breaks off the
  // transfer.
  server_.script("/error-page", {{404, "<html>Not found</html>", "text/html"}});
  server_.serve_file("/cut-short", archive(), test_server::Delivery::Truncated);
  install_old_client("1.5.0");
  const Tree before = tree_of(state_dir());
  logging::testing::CapturedLines log;
  struct Case {
    std::string link_path;
    std::string failure;
  };
  for (const auto& c : {Case{"/error-page", "Failed zip operation: invalid Zip archive"},
                        Case{"/cut-short", "Request to server failed: request or response body error: transfer closed with "}}) {
    EXPECT_THAT(failure(update_client(state_dir(), metadata("1.6.0", c.link_path), false, runtime_)), testing::StartsWith(c.failure));
    // A failed download or unpack leaves neither a temporary folder nor any change to the
    // installed client.
    EXPECT_TRUE(is_empty_folder(temporary_folder())) << c.link_path;
    EXPECT_EQ(tree_of(state_dir()), before) << c.link_path;
  }
  yggdrasil::MetaPayload unreachable = metadata();
  // Port 1 on the loopback address takes no connection, so the request fails before any body
  // arrives.
  unreachable.meta.links->client = yggdrasil::PlatformLinks{"http://127.0.0.1:1/", "http://127.0.0.1:1/", ""};
  EXPECT_THAT(failure(update_client(state_dir(), unreachable, false, runtime_)),
              testing::StartsWith("Request to server failed: error sending request for url (http://127.0.0.1:1/)"));
}

TEST_F(ClientUpdate, MetadataWithoutClientVersionOrLinkFailsBeforeDownloading) {
  // A file stands where the state folder belongs; the missing version must be reported before the
  // state path is used or anything is logged.
  write_file(state_dir(), "a file where the state folder should be");
  {
    logging::testing::CapturedLines log;
    EXPECT_EQ(failure(update_client(state_dir(), metadata(std::nullopt), false, runtime_)),
              "There is no client version found in server response");
    EXPECT_THAT(log.lines(), IsEmpty());
  }
  fs::remove(state_dir());
  yggdrasil::MetaPayload without_client = metadata();
  // One payload has links but no client link, the other no links at all; both fail after the
  // "Updating" line.
  without_client.meta.links->client.reset();
  yggdrasil::MetaPayload without_links;
  without_links.meta.client_version = version("1.6.0");
  for (const auto& payload : {without_client, without_links}) {
    logging::testing::CapturedLines log;
    EXPECT_EQ(failure(update_client(state_dir(), payload, false, runtime_)), "There is no client link found in server response");
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Updating to version 1.6.0"});
  }
  // None of these failures made a request.
  EXPECT_THAT(server_.requests(), IsEmpty());
}

}  // namespace
