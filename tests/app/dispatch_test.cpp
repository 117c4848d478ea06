/*
 * Tests dispatch, which routes parsed arguments to one of the command bodies, by handing it
 * lambdas that record which body ran and with what, then return a chosen result. It also checks
 * the message CommandError gives for several kinds of wrapped error.
 */
#include "main/dispatch.hpp"

#include <gtest/gtest.h>

namespace virovudized::app {
namespace {

// Records which body ran with which arguments.
struct Recorder {
  std::string ran;
  DataPath data;
  std::string auth_server;
  LaunchArgs launch;
  bool flag = false;

  // Every body returns a copy of `result`, so one call can make all commands fail; the lambdas
  // capture this, so the Recorder must outlive the dispatch call.
  CommandBodies bodies(CommandResult result = {}) {
    return {
        .run_register = [this, result](const std::string& auth, const RegisterCommand& c) {
          // A missing user or password shows as "-", so the string tells which fields reached the
          // body.
          ran = "register:" + c.user.value_or("-") + ":" + c.password.value_or("-");
          auth_server = auth;
          return result;
        },
        .run_update = [this, result](DataPath d, const std::string& auth, bool dry) {
          // The comma operator runs these assignments in order, copying everything the body
          // received.
          ran = "update", data = std::move(d), auth_server = auth, flag = dry;
          return result;
        },
        .run_launch = [this, result](DataPath d, const std::string& auth, const LaunchArgs& args) {
          ran = "launch", data = std::move(d), auth_server = auth, launch = args;
          return result;
        },
        .run_signout = [this, result](DataPath d, const std::string& auth, bool offline) {
          ran = "signout", data = std::move(d), auth_server = auth, flag = offline;
          return result;
        },
        .run_change_password = [this, result](const std::string& auth, const ChangePasswordCommand& c) {
          ran = "change-password:" + c.new_password.value_or("-");
          auth_server = auth;
          return result;
        },
    };
  }
};

TEST(Dispatch, WithoutSubcommandLaunchesWithTheDefaults) {
  Recorder recorder;
  ASSERT_TRUE(dispatch({"/d", "https://auth", std::nullopt}, recorder.bodies()).has_value());
  EXPECT_EQ(recorder.ran, "launch");
  EXPECT_EQ(recorder.data, std::filesystem::path("/d"));
  EXPECT_EQ(recorder.auth_server, "https://auth");
  LaunchArgs expected;
  // With no subcommand, dispatch launches with additional_args set to an empty string, unlike a
  // default LaunchArgs.
  expected.additional_args = "";
  EXPECT_EQ(recorder.launch, expected);
  // An explicit launch leaves additional_args absent.
  EXPECT_FALSE(LaunchArgs{}.additional_args.has_value());
}

TEST(Dispatch, HandsEachSubcommandItsOwnFields) {
  struct Case {
    Commands command;
    std::string ran;
    // The bool that update passes as dry and signout as offline; register and change-password
    // never set it, so it stays false.
    bool flag;
  };
  const Case cases[] = {
      {RegisterCommand{"u", "p"}, "register:u:p", false},
      {UpdateCommand{true}, "update", true},
      {SignoutCommand{true}, "signout", true},
      {ChangePasswordCommand{"u", "p", "n"}, "change-password:n", false},
  };
  for (const auto& c : cases) {
    Recorder recorder;
    ASSERT_TRUE(dispatch({std::nullopt, "http://x", c.command}, recorder.bodies()).has_value());
    EXPECT_EQ(recorder.ran, c.ran);
    EXPECT_EQ(recorder.flag, c.flag) << c.ran;
    EXPECT_EQ(recorder.auth_server, "http://x");
  }
}

TEST(Dispatch, ReturnsTheCommandErrorUnchanged) {
  Recorder recorder;
  // The body fails with a launcher error, to show that dispatch passes the error through without
  // rewrapping it.
  CommandResult failure = std::unexpected(CommandError(LauncherError(LauncherError::PasswordsAreNotMatched{})));
  LaunchArgs args;
  args.user = "name";
  auto result = dispatch({std::nullopt, "a", LaunchCommand{args}}, recorder.bodies(failure));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "Passwords are not matched, try again");
  // The launch body still ran with the given arguments before its failure came back.
  EXPECT_EQ(recorder.launch.user, "name");
}

TEST(CommandErrorMessage, IsTheMessageOfWhatItHolds) {
  // A yggdrasil error's three parts are joined as "E: M caused by C".
  EXPECT_EQ(CommandError(yggdrasil::Error{"E", "M", "C"}).message(), "E: M caused by C");
  EXPECT_EQ(CommandError(http::Error{http::ErrorKind::Decode, {}, "EOF while parsing a value at line 1 column 0"}).message(),
            "error decoding response body: EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(CommandError(LauncherInfoError(LauncherInfoError::NotDir{"/s"})).message(),
            "Launcher information file error: State directory is file: /s");
}

}  // namespace
}  // namespace virovudized::app
