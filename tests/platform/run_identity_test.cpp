/*
 * Checks this_run, a one-line text naming the current process by id and start time, and
 * run_has_ended. It takes a run with the same id but another start time as ended, treats
 * unparsable text as not ended, and treats a forked child that has exited and been reaped as
 * ended.
 */
#include "platform/run_identity.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string>

namespace {

// The identity with its last field, the start time, replaced: the same process id, another process.
std::string with_other_start(const std::string& run) { return run.substr(0, run.rfind(' ') + 1) + "1"; }

TEST(RunIdentity, ThisRunGoesOnWhileTheSameIdStartedAtAnotherTimeHasEnded) {
  const auto run = platform::this_run();
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(platform::this_run(), run);
  EXPECT_EQ(run->find('\n'), std::string::npos);
  EXPECT_FALSE(platform::run_has_ended(*run));
  // Same process id but start time 1, so it must read as a different run that has ended.
  EXPECT_TRUE(platform::run_has_ended(with_other_start(*run)));
}

TEST(RunIdentity, TextThatNamesNoRunIsNeverTakenForAnEndedOne) {
  // Malformed text always gives false, so garbage can never make a live run look ended.
  for (const char* text : {"", "garbage", "1 2 3 4 5 6", "-1 5", "pid start"}) EXPECT_FALSE(platform::run_has_ended(text)) << text;
}

#ifndef _WIN32
// The child sends its own identity over a pipe and exits. The parent collects the text and reaps
// the child before asking whether that run has ended.
TEST(RunIdentity, ChildThatHasEndedAndBeenReapedHasEnded) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string run = platform::this_run().value_or("");
    (void)!::write(pipe_ends[1], run.data(), run.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string run;
  char buffer[256];
  // Reads until end of file. That comes only because the parent closed its own write end above and
  // the child's end closed on exit.
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) run.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_ends[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(platform::run_has_ended(run)) << run;
  EXPECT_NE(run, platform::this_run());
}
#endif

}  // namespace
