#include "writers.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/signals.hpp"

namespace platform {
namespace {

std::atomic<bool> noted{false};
std::atomic<bool> ending{false};
std::atomic<int> writers{0};
// The writing of the calling thread, which a handler on that thread must not wait for. It is never
// more than this thread's share of `writers`, so a handler that interrupts the thread between the
// two changes waits too long rather than too little.
thread_local std::atomic<int> writing_here{0};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "used from signal handlers");

[[noreturn]] void wait_for_the_end() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

void detail::note_end_request() { noted.store(true); }

void detail::stop_writers() {
  noted.store(true);
  ending.store(true);
}

void detail::wait_for_writers(void (*pause)(), std::uint64_t (*now_ms)(), std::uint64_t limit_ms) {
  const std::uint64_t start = now_ms();
  while (writers.load() > writing_here.load() && now_ms() - start < limit_ms) pause();
}

bool end_requested() { return noted.load(); }

WritingInRemovableFolders::WritingInRemovableFolders() {
  // Counted before the test, so a handler that has set `ending` either sees this writer or is seen.
  writers.fetch_add(1);
  if (ending.load()) {
    writers.fetch_sub(1);
    wait_for_the_end();
  }
  writing_here.fetch_add(1);
}

WritingInRemovableFolders::~WritingInRemovableFolders() {
  writing_here.fetch_sub(1);
  writers.fetch_sub(1);
}

}  // namespace platform
