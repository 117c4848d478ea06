// The account commands as a user runs them: prompts on a terminal, answers from the test server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness.hpp"
#include "support/launcher_state.hpp"
#include "support/text.hpp"
#include "test_server.hpp"

namespace e2e {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testsupport::count;
using testsupport::saved_password;
using testsupport::state_folder;
using testsupport::still_signed_in;

// Each test runs the command-line program in its own Sandbox against a test server whose replies
// are scripted per path.
class AccountCommands : public testing::Test {
 protected:
  // `input` is there from the start; each of `answers` is typed when a password prompt shows.
  RunResult run(std::vector<std::string> args, std::string input = "", std::vector<std::string> answers = {}) {
    // The server's address always comes before the test's own arguments.
    std::vector<std::string> words{"--auth-server", server.base_url()};
    words.insert(words.end(), args.begin(), args.end());
    return box.run({.args = words, .input = std::move(input), .terminal_answers = std::move(answers),
                    .with_terminal = true});
  }

  std::filesystem::path signed_in_state() { return state_folder(box.root() / "state", true); }

  Sandbox box;
  test_server::Server server;
};

TEST_F(AccountCommands, RegisterWithEverythingGivenAsksNothingAndIgnoresTheStatus) {
  // Status 500 is scripted, yet the command still reports success.
  server.script("/authserver/register", {{500, "null"}});
  // The password holds a double quote, which must appear escaped in the JSON body.
  auto result = run({"--data", (box.root() / "unused").string(), "register", "-u", "alice", "--password=pw\"1"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.out, IsEmpty());
  EXPECT_THAT(result.terminal, IsEmpty());
  EXPECT_THAT(result.err, HasSubstr("INFO  virovudized_cli] Registered!"));
  auto posts = server.requests_to("/authserver/register");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"username":"alice","password":"pw\"1"})");
  EXPECT_EQ(posts[0].header("content-type"), "application/json");
  // `data` is ignored: no folder, no location file.
  EXPECT_FALSE(std::filesystem::exists(box.root() / "unused"));
  EXPECT_FALSE(std::filesystem::exists(box.executable_folder() / ".zarvolocation"));
}

TEST_F(AccountCommands, RegisterWithDifferentTypedPasswordsSendsNothing) {
  // The username comes from input and the two typed passwords differ, so no request is sent.
  auto result = run({"register"}, "alice\n", {"one\n", "two\n"});
  EXPECT_EQ(result.out, "Username: \n\n");
  EXPECT_EQ(result.terminal, "Password: Repeat password: ");
  EXPECT_THAT(result.err, HasSubstr("ERROR virovudized_cli] Passwords are not matched, try again"));
  EXPECT_THAT(server.requests(), IsEmpty());
  // Echo is off at both password prompts and back on by the end.
  EXPECT_EQ(result.echo_when_answered, (std::vector<bool>{false, false}));
  EXPECT_TRUE(result.echo_at_end);
}

TEST_F(AccountCommands, InputEndingAtThePromptGivesAnEmptyPasswordAndLeavesEchoOn) {
  server.script("/authserver/register", {{200, "null"}});
  // No input and no answers: both prompts read end of input, and an empty password is sent.
  auto result = run({"register", "-u", "a"});
  EXPECT_EQ(result.terminal, "Password: Repeat password: ");
  ASSERT_EQ(server.requests_to("/authserver/register").size(), 1u);
  EXPECT_EQ(server.requests_to("/authserver/register")[0].body, R"({"username":"a","password":""})");
  EXPECT_TRUE(result.echo_at_end);
}

TEST_F(AccountCommands, ServerErrorRecordIsTheOneErrorLine) {
  // The server's error name and message become one line, UserExists: Taken.
  server.script("/authserver/register", {{409, R"({"error":"UserExists","errorMessage":"Taken"})"}});
  auto result = run({"register", "-u", "alice", "-p", "pw"});
  EXPECT_EQ(count(result.err, "ERROR"), 1) << result.err;
  EXPECT_THAT(result.err, HasSubstr("ERROR virovudized_cli] UserExists: Taken\n"));
  EXPECT_THAT(result.err, Not(HasSubstr("Registered!")));
}

TEST_F(AccountCommands, ChangePasswordAsksWhatTheCommandLineLacks) {
  server.script("/authserver/change-password", {{200, "null"}});
  // The username line ends in CR LF and arrives as bob; the old password is read after the
  // terminal prompt, and the new one comes from -n.
  auto result = run({"change-password", "-n", "newpw"}, "bob\r\nold pw\n");
  EXPECT_EQ(result.terminal, "Password: ");
  EXPECT_THAT(result.err, HasSubstr("INFO  virovudized_cli] Password changed"));
  auto posts = server.requests_to("/authserver/change-password");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"username":"bob","oldPassword":"old pw","newPassword":"newpw"})");
}

TEST_F(AccountCommands, SignoutOfflineForgetsTheLoginWithoutAsking) {
  const auto dir = signed_in_state();
  // --offline forgets the token without a password prompt or a request.
  auto result = run({"--data", dir.string(), "signout", "--offline"});
  EXPECT_THAT(result.terminal, IsEmpty());
  EXPECT_THAT(result.err, HasSubstr("Forgeting only local token."));
  EXPECT_FALSE(still_signed_in(dir));
  EXPECT_THAT(server.requests(), IsEmpty());
  // A second run finds no login left.
  auto again = run({"--data", dir.string(), "signout", "--offline"});
  EXPECT_THAT(again.err, HasSubstr("INFO  virovudized::launch] Not signed in"));
}

TEST_F(AccountCommands, SignoutWithAWrongPasswordSendsNothingAndKeepsTheLogin) {
  const auto dir = signed_in_state();
  // The wrong password cannot decrypt the saved state, so no request is made.
  auto result = run({"--data", dir.string(), "signout"}, "wrong\n");
  EXPECT_EQ(result.terminal, "Password: ");
  EXPECT_THAT(result.err, HasSubstr("ERROR virovudized_cli] Launcher information file error: Failed to decrypt: "
                                    "incorrect password or corrupted box"));
  EXPECT_THAT(server.requests(), IsEmpty());
  EXPECT_TRUE(still_signed_in(dir));
}

TEST_F(AccountCommands, SignoutRefusedByTheServerFailsInOneLineAndKeepsTheLogin) {
  const auto dir = signed_in_state();
  // A 401 reply gives exactly one error line and exit code 1, and the login is kept.
  server.script("/authserver/signout", {{401, R"({"error":"E","errorMessage":"M"})"}});
  auto result = run({"--data", dir.string(), "signout"}, std::string(saved_password) + "\n");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(count(result.err, "ERROR"), 1) << result.err;
  EXPECT_THAT(result.err, HasSubstr("ERROR virovudized::launch] Failed to sign out, try again\n"));
  EXPECT_TRUE(still_signed_in(dir));
}

TEST_F(AccountCommands, SignoutSendsTheSavedProfileNameAndForgetsTheLogin) {
  const auto dir = signed_in_state();
  server.script("/authserver/signout", {{204, ""}});
  // The password is typed when the prompt shows, not supplied as input beforehand.
  auto result = run({"--data", dir.string(), "signout"}, "", {std::string(saved_password) + "\n"});
  EXPECT_THAT(result.err, HasSubstr("INFO  virovudized::launch] Signed out"));
  EXPECT_FALSE(still_signed_in(dir));
  auto posts = server.requests_to("/authserver/signout");
  ASSERT_EQ(posts.size(), 1u);
  // The body carries the profile name saved in the state, not a typed username.
  EXPECT_EQ(posts[0].body, std::string(R"({"username":"Steve","password":")") + saved_password + "\"}");
  // The password shows nowhere: not in the log, not on the terminal, not in the state file.
  EXPECT_THAT(result.err, Not(HasSubstr(saved_password)));
  EXPECT_THAT(result.terminal, Not(HasSubstr(saved_password)));
  EXPECT_THAT(read_file(dir / ".virovudized"), Not(HasSubstr(saved_password)));
  // Echo was off when the password was typed.
  EXPECT_EQ(result.echo_when_answered, std::vector<bool>{false});
  EXPECT_TRUE(result.echo_at_end);
}

TEST_F(AccountCommands, SignoutWithoutStateFails) {
  // A data folder that does not exist.
  auto result = run({"--data", (box.root() / "none").string(), "signout"});
  EXPECT_THAT(result.err, HasSubstr("ERROR virovudized_cli] Cannot find launcher meta information in " +
                                    (box.root() / "none").string()));
}

// "Jörg" as a console of code page 850 pipes it: the name fails as a password of those bytes does,
// in the command's one error line, and the closing pause still runs.
TEST_F(AccountCommands, ATypedNameThatIsNotUtf8FailsAsAPasswordWould) {
  // The name bytes followed by CR LF, given as input in the first two cases and typed as the
  // password answer in the third.
  const std::string name = "J\x94rg\r\n";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> answers;
  };
  const std::vector<Case> cases = {
      {{"register", "-p", "pw"}, name, {}},
      {{"change-password", "-p", "pw", "--new-password", "new"}, name, {}},
      {{"register", "-u", "alice"}, "", {name}},
  };
  for (const auto& c : cases) {
    auto result = run(c.args, c.input, c.answers);
    EXPECT_EQ(result.exit_code, 1) << c.args[0] << result.err;
    EXPECT_EQ(log_lines(result.err), std::vector<std::string>{"ERROR virovudized_cli] stream did not contain valid UTF-8"})
        << c.args[0];
    EXPECT_THAT(server.requests(), IsEmpty());
  }
  // The pause program runs once after each failing command, as the lines in its log show.
  EXPECT_EQ(box.pause_calls().size(), cases.size());
}

TEST_F(AccountCommands, PasswordPromptWithoutTerminalFails) {
  // No terminal is requested here, so the password prompt fails with an OS error and exit code 1.
  auto result = box.run({.args = {"--auth-server", server.base_url(), "register", "-u", "a"}});
  EXPECT_THAT(result.err, HasSubstr("ERROR virovudized_cli] No such device or address (os error 6)"));
  EXPECT_EQ(result.exit_code, 1);
}

}  // namespace
}  // namespace e2e
