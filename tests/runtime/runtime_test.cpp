/*
 * Checks the job runtime and the bounded Handoff queue from the outside. A live Runtime must
 * report itself as Runtime::current(). Once none is alive, that call must end the process with
 * code 101. run() must execute a job on another thread and hand back its value or rethrow its
 * exception. The Handoff tests use a second thread to show that push blocks while the queue is
 * full, that close wakes a blocked push with false, and that items queued before close still pop
 * in order before nullopt.
 */
#include "runtime/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/system.hpp"
#include "runtime/handoff.hpp"

namespace {

using namespace std::chrono_literals;

TEST(Runtime, RunsJobsOnItsWorkersAndHandsBackResultsAndExceptions) {
  runtime::Runtime runtime;
  EXPECT_EQ(runtime.worker_count(), platform::processor_count());
  EXPECT_EQ(&runtime::Runtime::current(), &runtime);

  const auto main_thread = std::this_thread::get_id();
  EXPECT_NE(runtime.run([] { return std::this_thread::get_id(); }), main_thread);
  EXPECT_EQ(runtime.run([] { return std::string("answer"); }), "answer");
  EXPECT_THROW(runtime.run([]() -> int { throw std::runtime_error("job failed"); }), std::runtime_error);
}

TEST(RuntimeDeathTest, NoCurrentRuntimeWithoutOneAlive) {
  { runtime::Runtime gone; }
  EXPECT_EXIT(runtime::Runtime::current(), testing::ExitedWithCode(101), "there is no runtime running");
}

TEST(Handoff, KeepsOrderAndHoldsTheProducerWhileFull) {
  runtime::Handoff<int> handoff(2);
  std::atomic<int> pushed = 0;
  std::thread producer([&] {
    for (int i = 0; i < 5; ++i) {
      handoff.push(i);
      ++pushed;
    }
    handoff.close();
  });
  // Polls up to 500 × 10 ms = 5 s for the first two pushes, then waits 50 ms more so that a third
  // push that failed to block would be counted.
  for (int waits = 0; pushed < 2 && waits < 500; ++waits) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(pushed.load(), 2);  // the third waits for room

  for (int expected = 0; expected < 5; ++expected) EXPECT_EQ(handoff.pop(), expected);
  EXPECT_EQ(handoff.pop(), std::nullopt);
  producer.join();
}

TEST(Handoff, ClosingByTheConsumerReleasesAWaitingProducer) {
  runtime::Handoff<int> handoff(1);
  ASSERT_TRUE(handoff.push(1));
  std::thread consumer([&] {
    std::this_thread::sleep_for(50ms);
    handoff.close();
  });
  // Capacity is 1 and one item is queued, so this push blocks until the other thread closes the
  // queue about 50 ms later.
  EXPECT_FALSE(handoff.push(2));
  consumer.join();
  EXPECT_EQ(handoff.pop(), 1);  // what was queued before can still be taken
  EXPECT_EQ(handoff.pop(), std::nullopt);
}

}  // namespace
