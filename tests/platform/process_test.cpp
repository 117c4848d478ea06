#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// An ignored child-ended signal, as a parent may hand down, must not hide the child's end.
TEST(RunAndWait, GivesTheExitStatusWhateverTheChildSignalDispositionAndRestoresIt) {
  for (auto disposition : {SIG_DFL, SIG_IGN}) {
    auto previous = std::signal(SIGCHLD, disposition);
    auto status = platform::run_and_wait("/bin/sh", {"-c", "exit 3"});
    ASSERT_TRUE(status.has_value()) << status.error().error.message();
    EXPECT_EQ(*status, 3);
    EXPECT_EQ(std::signal(SIGCHLD, previous), disposition);
  }
}

TEST(RunAndWait, ProgramThatCannotStartFailsAtTheStart) {
  auto status = platform::run_and_wait("/nonexistent/program", {});
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().stage, platform::RunFailure::Stage::Start);
  EXPECT_EQ(status.error().error.kind(), platform::IoKind::NotFound);
}

}  // namespace
