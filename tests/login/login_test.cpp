// The login roads against the in-process test server, with scripted prompts.
#include "launch/login.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <regex>
#include <span>

#include "log/testing.hpp"
#include "runtime/runtime.hpp"
#include "state/last_login.hpp"
#include "state/launcher_info.hpp"
#include "support/scratch.hpp"
#include "test_server.hpp"

namespace virovudized {
namespace {

namespace fs = std::filesystem;
using test_server::Answer;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Password that install(true) uses to seal the saved login. The tests that type it or pass it open
// that login, and saved_login(saved_password) opens the login written again after refresh or
// authenticate.
constexpr const char* saved_password = "box-pass";
// Successful authenticate or refresh reply with access "new-access", client "new-client" and
// profile p9/Alex. Results and saved logins are compared against these values.
const std::string granted = R"({"accessToken":"new-access","clientToken":"new-client","selectedProfile":{"id":"p9","name":"Alex"}})";
// Error body for an unknown user. On this reply login tries to register, and the error and message
// come back word for word in the failures below.
const std::string unknown_user = R"({"error":"UserNotExists","errorMessage":"Invalid credentials."})";
// Error body used to refuse a refresh or a registration; its name and message appear in the
// "Failed to refresh token" log line.
const std::string expired = R"({"error":"ForbiddenOperationException","errorMessage":"Invalid token."})";

// Each test gets a fresh scratch folder with a "client" state folder, the in-process server,
// launch log lines captured at info level, and queues that the prompt callbacks answer from in
// order.
class Login : public testing::Test {
 protected:
  Login() {
    // Clearing the proxy variables makes requests to the local test server go direct, whatever the
    // host environment sets.
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) testsupport::unset_environment(name);
    state_dir = scratch.path() / "client";
    fs::create_directory(state_dir);
  }

  // Writes the state file with client version 1.2.3. With a saved login it also seals Steve/p1
  // with tokens "old-access" and "old-client" under saved_password.
  void install(bool with_saved_login) {
    LauncherInfo info{*semver::parse("1.2.3"), std::nullopt};
    if (with_saved_login) {
      yggdrasil::LastLogin saved{"old-access", "old-client", {}};
      saved.selected_profile.id = "p1";
      saved.selected_profile.name = "Steve";
      // The result of sealing is dereferenced without a check, so sealing must succeed before any
      // test can set up.
      info.last_login = *encrypt_last_login(saved, saved_password);
    }
    // A failed ASSERT here returns only from install, so the test then also reports the failures
    // that follow from it.
    ASSERT_TRUE(save_launcher_info(state_dir, info));
  }

  // Runs login against the server's URL and the state folder. Its prompts record each text they
  // show in prompts_shown and answer from typed_names and typed_passwords.
  std::expected<yggdrasil::LastLogin, LauncherError> run(std::optional<std::string> user,
                                                         std::optional<std::string> password, bool offline = false) {
    LoginPrompts prompts{
        .username =
            [this]() -> std::expected<std::string, platform::IoError> {
              prompts_shown.push_back("Username: ");
              // With no queued name it answers "nobody" instead of failing, but the prompt is
              // still recorded, so tests that expect no username prompt find out from
              // prompts_shown.
              return typed_names.empty() ? std::string("nobody") : pop(typed_names);
            },
        .password =
            [this](const std::string& prompt) -> std::expected<std::string, platform::IoError> {
              prompts_shown.push_back(prompt);
              // An empty password queue makes the prompt fail with an ENXIO IoError, which
              // FailedPasswordPromptIsAFileError expects to surface as "Failed IO operation".
              if (typed_passwords.empty()) return std::unexpected(platform::IoError::from_os(ENXIO));
              return pop(typed_passwords);
            },
    };
    return login(server.base_url(), state_dir, user, password, offline, prompts);
  }

  // The login saved in the state file, opened with `password`.
  yggdrasil::LastLogin saved_login(const std::string& password) {
    // Reads the file again from disk, so the check covers what login wrote and not only what it
    // returned.
    auto info = load_launcher_info(state_dir);
    EXPECT_TRUE(info && *info && (*info)->last_login);
    // When login writes the file again it must keep the client version that install wrote.
    EXPECT_EQ((*info)->client, *semver::parse("1.2.3"));
    auto opened = decrypt_last_login(*(*info)->last_login, password);
    EXPECT_TRUE(opened) << opened.error().message();
    // If decryption fails it returns an empty LastLogin, so the caller's equality check fails
    // instead of reading a missing value.
    return opened ? *opened : yggdrasil::LastLogin{};
  }

  // Removes the front of a queue and returns it. Callers check for an empty queue first, because
  // front() on an empty deque is undefined.
  static std::string pop(std::deque<std::string>& queue) {
    auto front = queue.front();
    queue.pop_front();
    return front;
  }

  testsupport::ScratchFolder scratch;
  fs::path state_dir;
  runtime::Runtime runtime;
  // Answers each path with its scripted replies and records the paths and bodies it was sent,
  // which the tests check afterwards.
  test_server::Server server;
  // Captures messages from virovudized::launch at info level; the tests compare the exact
  // sequence, or check that one message is among them.
  logging::testing::CapturedLines log{"virovudized::launch=info"};
  std::deque<std::string> typed_names;
  std::deque<std::string> typed_passwords;
  // Prompt texts in the order they were shown: "Username: " for names and each password prompt's
  // own text.
  std::vector<std::string> prompts_shown;
};

// Offline mode makes its tokens and profile id locally, sends no request, shows no prompt and
// leaves the state file byte-for-byte the same, even when a saved login exists.
TEST_F(Login, OfflineGivesAFreshStubAndLeavesTheSavedLoginAlone) {
  install(true);
  const auto before = testsupport::read_file(state_dir / ".virovudized");
  // Lowercase version-4 UUID: the third group starts with 4 and the fourth with 8, 9, a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");

  auto named = run("alice", std::nullopt, true);
  // Without a name the offline profile is called "wanderling".
  auto anonymous = run(std::nullopt, std::nullopt, true);

  ASSERT_TRUE(named && anonymous);
  EXPECT_EQ(named->selected_profile.name, "alice");
  EXPECT_EQ(anonymous->selected_profile.name, "wanderling");
  // Access token, client token and profile id each match the pattern. The inequalities below show
  // that a fresh value is made for each field and each call.
  for (const auto* text : {&named->access_token, &named->client_token, &named->selected_profile.id})
    EXPECT_TRUE(std::regex_match(*text, uuid)) << *text;
  EXPECT_NE(named->access_token, named->client_token);
  EXPECT_NE(named->access_token, anonymous->access_token);
  EXPECT_EQ(named->selected_profile, (yggdrasil::UserProfile{.id = named->selected_profile.id, .name = "alice"}));
  EXPECT_THAT(prompts_shown, IsEmpty());
  EXPECT_THAT(server.paths_requested(), IsEmpty());
  EXPECT_EQ(testsupport::read_file(state_dir / ".virovudized"), before);
  // Each offline run logs the stub line and then "Logged in", once per call.
  EXPECT_THAT(log.messages(), ElementsAre("Using stub profile for offline startup", "Logged in",
                                          "Using stub profile for offline startup", "Logged in"));
}

// A broken or missing state folder set up before login, and the exact message login must fail
// with.
struct StateCase {
  std::string name;
  std::function<void(const fs::path& state_dir)> arrange;
  std::string message;  // "{dir}" stands for the state folder
};

// Makes gtest print the case's name instead of the bytes of the struct.
void PrintTo(const StateCase& c, std::ostream* out) { *out << c.name; }

// Uses the Login fixture without install, so the state folder starts with no state file.
class StateChecks : public Login, public testing::WithParamInterface<StateCase> {};

// Problems with the state folder are reported before any request or log line, in both offline and
// online mode.
TEST_P(StateChecks, ComeFirstOnEveryRoad) {
  GetParam().arrange(state_dir);
  std::string expected = GetParam().message;
  // Replaces only the first "{dir}"; each message has at most one. For example "Cannot find
  // launcher meta information in {dir}" becomes that text ending in the scratch "client" path.
  if (auto at = expected.find("{dir}"); at != std::string::npos) expected.replace(at, 5, state_dir.string());
  for (bool offline : {true, false}) {
    // Name and password are both given, so neither mode needs a prompt before the state check
    // fails.
    auto result = run("alice", "pw", offline);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), expected);
  }
  EXPECT_THAT(server.paths_requested(), IsEmpty());
  EXPECT_THAT(log.messages(), IsEmpty());
}

// Test names come from each case's name, for example Login/StateChecks/NoFolder.
INSTANTIATE_TEST_SUITE_P(
    Login, StateChecks,
    testing::Values(
        StateCase{"NoFolder", [](const fs::path& dir) { fs::remove(dir); },
                  "Cannot find launcher meta information in {dir}"},
        StateCase{"NoStateFile", [](const fs::path&) {}, "Cannot find launcher meta information in {dir}"},
        StateCase{"NotAFolder",
                  [](const fs::path& dir) {
                    // Puts a plain file at the folder's path, so the state path exists but is not
                    // a directory.
                    fs::remove(dir);
                    std::ofstream(dir) << "x";
                  },
                  "Launcher information file error: State directory is file: {dir}"},
        StateCase{"BadStateFile", [](const fs::path& dir) { std::ofstream(dir / ".virovudized") << "client = 5\n"; },
                  "Launcher information file error: Failed to decode: invalid type: integer `5`, expected a string for key `client` at "
                  "line 1 column 10"}),
    [](const auto& test) { return test.param.name; });

// Without a saved login both prompts run, authenticate gets the typed values, and the result is
// saved sealed under the typed password.
TEST_F(Login, WithoutSavedLoginAuthenticatesWithTheTypedNameAndSealsUnderThatPassword) {
  install(false);
  server.script("/authserver/authenticate", {{200, granted}});
  typed_names = {"alex"};
  typed_passwords = {"typed-pw"};

  auto result = run(std::nullopt, std::nullopt);

  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->access_token, "new-access");
  EXPECT_EQ(result->selected_profile.name, "Alex");
  EXPECT_THAT(prompts_shown, ElementsAre("Username: ", "Password: "));
  ASSERT_THAT(server.paths_requested(), ElementsAre("/authserver/authenticate"));
  // The body must carry the typed name and password next to each other, in that key order.
  EXPECT_THAT(server.requests()[0].body, HasSubstr(R"("username":"alex","password":"typed-pw")"));
  EXPECT_EQ(saved_login("typed-pw"), *result);
  EXPECT_THAT(log.messages(), ElementsAre("No previous login info", "Logged in"));
}

// An unknown user is registered, with the password option also serving as the repeat, and the
// second authenticate succeeds.
TEST_F(Login, UnknownUserIsRegisteredWithThePasswordOptionAsItsRepeat) {
  install(false);
  // Replies for a path are used in order: the first call gets the 403, the second the 200.
  server.script("/authserver/authenticate", {{403, unknown_user}, {200, granted}});
  // A successful register replies with the JSON body null.
  server.script("/authserver/register", {{200, "null"}});

  auto result = run("alex", "pw");

  ASSERT_TRUE(result) << result.error().message();
  // Name and password both came as options, so no prompt runs, not even for the repeated password.
  EXPECT_THAT(prompts_shown, IsEmpty());
  EXPECT_THAT(server.paths_requested(),
              ElementsAre("/authserver/authenticate", "/authserver/register", "/authserver/authenticate"));
  EXPECT_EQ(server.requests()[1].body, R"({"username":"alex","password":"pw"})");
  EXPECT_EQ(saved_login("pw"), *result);
  EXPECT_THAT(log.messages(),
              ElementsAre("No previous login info",
                          "User is not registered, trying to register it. Repeat your password to double check.",
                          "Registered new user alex", "Logged in"));
}

// A refused registration returns no error of its own. The second authenticate's refusal ends the
// login with that server message, and the state file stays untouched.
TEST_F(Login, RefusedRegistrationIsSilentAndTheSecondRefusalEndsTheLogin) {
  install(false);
  const auto before = testsupport::read_file(state_dir / ".virovudized");
  // Only one reply is scripted, yet two authenticate calls are expected and the final error is
  // this body's, so the second call must also receive it.
  server.script("/authserver/authenticate", {{403, unknown_user}});
  server.script("/authserver/register", {{400, expired}});
  // The first value answers the password prompt and the second the repeat; they match here.
  typed_passwords = {"pw", "pw"};

  auto result = run("alex", std::nullopt);

  ASSERT_FALSE(result);
  // The message comes from authenticate's unknown_user body, not from register's expired body.
  EXPECT_EQ(result.error().message(), "Authentification server error UserNotExists: Invalid credentials.");
  EXPECT_THAT(prompts_shown, ElementsAre("Password: ", "Password: "));
  EXPECT_THAT(server.paths_requested(),
              ElementsAre("/authserver/authenticate", "/authserver/register", "/authserver/authenticate"));
  EXPECT_EQ(testsupport::read_file(state_dir / ".virovudized"), before);
  EXPECT_THAT(log.messages(),
              ElementsAre("No previous login info",
                          "User is not registered, trying to register it. Repeat your password to double check."));
}

TEST_F(Login, MismatchedRepeatStopsBeforeRegistering) {
  install(false);
  server.script("/authserver/authenticate", {{403, unknown_user}});
  // The repeat differs only in letter case. The comparison treats it as a mismatch and stops
  // before register.
  typed_passwords = {"pw", "Pw"};

  auto result = run("alex", std::nullopt);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Passwords are not matched, try again");
  EXPECT_THAT(server.paths_requested(), ElementsAre("/authserver/authenticate"));
}

// No password is queued, so the prompt fails with ENXIO and login ends before any request.
TEST_F(Login, FailedPasswordPromptIsAFileError) {
  install(false);
  auto result = run("alex", std::nullopt);
  ASSERT_FALSE(result);
  EXPECT_THAT(result.error().message(), HasSubstr("Failed IO operation: "));
  EXPECT_THAT(server.paths_requested(), IsEmpty());
}

// The saved login is opened with the typed password and refreshed with its old tokens. The
// refreshed login is saved again under the same password.
TEST_F(Login, SavedLoginIsRefreshedAndSavedAgain) {
  install(true);
  server.script("/authserver/refresh", {{200, granted}});
  typed_passwords = {saved_password};

  // The name option is not used on this road: no username prompt runs, and the log names the saved
  // user Steve.
  auto result = run("ignored", std::nullopt);

  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(*result, (yggdrasil::LastLogin{"new-access", "new-client", {.id = "p9", .name = "Alex"}}));
  EXPECT_THAT(prompts_shown, ElementsAre("Password: "));
  ASSERT_THAT(server.paths_requested(), ElementsAre("/authserver/refresh"));
  EXPECT_THAT(server.requests()[0].body, HasSubstr(R"("accessToken":"old-access","clientToken":"old-client")"));
  EXPECT_EQ(saved_login(saved_password), *result);
  EXPECT_THAT(log.messages(),
              ElementsAre("Found encrypted token from previous login. Require password to decrypt.", "Username Steve",
                          "To connect with another user, use signout command.", "Logged in"));
}

// When refresh is refused, login falls back to authenticate and prompts for a name even though one
// was passed; the password option is still used.
TEST_F(Login, RefusedRefreshAsksForTheNameEvenWhenGivenAndAuthenticates) {
  install(true);
  server.script("/authserver/refresh", {{403, expired}});
  server.script("/authserver/authenticate", {{200, granted}});
  typed_names = {"typed-name"};

  auto result = run("option-name", saved_password);

  ASSERT_TRUE(result) << result.error().message();
  EXPECT_THAT(prompts_shown, ElementsAre("Username: "));
  ASSERT_THAT(server.paths_requested(), ElementsAre("/authserver/refresh", "/authserver/authenticate"));
  // The body carries the typed name, not "option-name", together with the password option.
  EXPECT_THAT(server.requests()[1].body, HasSubstr(R"("username":"typed-name","password":"box-pass")"));
  EXPECT_EQ(saved_login(saved_password), *result);
  EXPECT_THAT(log.messages(),
              testing::Contains("Failed to refresh token: ForbiddenOperationException: Invalid token."));
}

// Each failure on the saved-login road leaves the state file byte-for-byte the same. All cases
// share one fixture, so each compares only the paths requested during its own run.
TEST_F(Login, SavedLoginRoadEndsWithoutSavingOnFailure) {
  // Replies to script for refresh, the password passed as an option, the expected message, and the
  // paths newly requested by this case.
  struct Case {
    std::string name;
    std::vector<Answer> refresh;
    std::string password;
    std::string message;
    std::vector<std::string> paths;
  };
  // A wrong password fails while decrypting, before any request. A refresh reply without
  // selectedProfile is refused, and a refused refresh falls through to authenticate, which reports
  // an unknown user.
  const std::vector<Case> cases{
      {"wrong password", {{200, granted}}, "wrong", "Launcher information file error: Failed to decrypt: incorrect password or corrupted box", {}},
      {"refresh without profile",
       {{200, R"({"accessToken":"a","clientToken":"c"})"}},
       saved_password,
       "Server doesn't provide profile for login",
       {"/authserver/refresh"}},
      {"unknown user after a refused refresh",
       {{403, expired}},
       saved_password,
       "Authentification server error UserNotExists: Invalid credentials.",
       {"/authserver/refresh", "/authserver/authenticate"}},
  };
  // Scripted once for all cases; only the third case reaches authenticate.
  server.script("/authserver/authenticate", {{403, unknown_user}});
  install(true);
  const auto before = testsupport::read_file(state_dir / ".virovudized");
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.script("/authserver/refresh", c.refresh);
    auto result = run("alex", c.password);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.message);
    auto paths = server.paths_requested();
    // Skips paths recorded by earlier cases. For example, after the second case seen is 1, so the
    // third case compares refresh and authenticate.
    const auto later = std::span(paths).subspan(seen);
    EXPECT_EQ(std::vector<std::string>(later.begin(), later.end()), c.paths);
    seen = paths.size();
    EXPECT_EQ(testsupport::read_file(state_dir / ".virovudized"), before);
  }
}

}  // namespace
}  // namespace virovudized
