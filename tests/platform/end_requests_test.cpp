// Requests to end the program while they are deferred, in a child process that the request ends.
#include "platform/signals.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

// What a child that defers end requests, gets `requests` of `signal` and then goes on, shows:
// 'n' once the request is noted, 'w' when work after it ran; then how it ended.
struct Ended {
  std::string shown;
  int status;
};

Ended defer_in_child(int signal, int requests) {
  int pipe_ends[2];
  EXPECT_EQ(::pipe(pipe_ends), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    {
      const platform::EndRequestsDeferred deferred;
      for (int i = 0; i < requests; ++i) ::raise(signal);
      if (platform::end_requested()) (void)!::write(pipe_ends[1], "n", 1);
      (void)!::write(pipe_ends[1], "w", 1);  // the clean-up after the work that stopped
    }
    ::_exit(0);  // reached only without a request
  }
  ::close(pipe_ends[1]);
  Ended ended{};
  char byte;
  while (::read(pipe_ends[0], &byte, 1) == 1) ended.shown += byte;
  ::close(pipe_ends[0]);
  ::waitpid(child, &ended.status, 0);
  return ended;
}

TEST(EndRequestsDeferred, ARequestIsNotedAndEndsTheProgramAsItselfOnceTheWorkIsCleanedUp) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const Ended ended = defer_in_child(signal, 1);
    EXPECT_EQ(ended.shown, "nw") << signal;
    EXPECT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == signal) << signal << ": " << ended.status;
  }
}

TEST(EndRequestsDeferred, ASecondRequestEndsTheProgramAtOnce) {
  const Ended ended = defer_in_child(SIGTERM, 2);
  EXPECT_EQ(ended.shown, "");
  EXPECT_TRUE(WIFSIGNALED(ended.status) && WTERMSIG(ended.status) == SIGTERM) << ended.status;
}

TEST(EndRequestsDeferred, WithoutARequestTheWorkEndsAsUsual) {
  const Ended ended = defer_in_child(SIGTERM, 0);
  EXPECT_EQ(ended.shown, "w");
  EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 0) << ended.status;
}

}  // namespace
