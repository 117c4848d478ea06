#include "in_parallel.hpp"

#include <algorithm>
#include <atomic>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/signals.hpp"
#include "runtime/runtime.hpp"

namespace fscopy {
namespace {

// Files taken at a time: enough that taking them costs little beside the file operations.
constexpr std::size_t run_length = 64;

// The lowest failing index and its failure; safe to use from several threads.
class FirstFailure {
 public:
  void report(std::size_t index, Error error) {
    std::lock_guard lock(mutex_);
    if (index >= index_.load()) return;
    failure_ = std::move(error);
    index_.store(index);
  }
  bool before(std::size_t index) const { return index_.load() < index; }
  std::optional<Error> take() { return std::move(failure_); }

 private:
  std::mutex mutex_;
  std::atomic<std::size_t> index_{std::numeric_limits<std::size_t>::max()};
  std::optional<Error> failure_;
};

// Waits for the helpers however the calling thread's share ends: they use its stack.
struct WaitForHelpers {
  std::vector<std::future<void>>& helpers;
  ~WaitForHelpers() {
    for (auto& helper : helpers)
      if (helper.valid()) helper.wait();
  }
};

}  // namespace

std::expected<void, Error> for_each_index(std::size_t count, const std::function<std::expected<void, Error>(std::size_t)>& each) {
  const std::size_t runs = (count + run_length - 1) / run_length;
  std::atomic<std::size_t> next_run{0};
  FirstFailure first_failure;
  const auto work = [&] {
    for (std::size_t run = next_run++; run < runs; run = next_run++) {
      for (std::size_t index = run * run_length; index < std::min(count, (run + 1) * run_length); ++index) {
        if (first_failure.before(index)) return;
        if (platform::end_requested()) {  // the program is to end: no further file is begun
          first_failure.report(index, Error{ErrorKind::Interrupted, "Stopped by a request to end the program"});
          return;
        }
        if (auto done = each(index); !done) {
          first_failure.report(index, std::move(done.error()));
          return;
        }
      }
    }
  };
  runtime::Runtime& runtime = runtime::Runtime::current();
  std::vector<std::future<void>> helpers;
  const WaitForHelpers waiting{helpers};
  for (std::size_t helper = 1; helper < std::min<std::size_t>(runtime.worker_count(), runs); ++helper)
    helpers.push_back(runtime.start(work));
  work();
  for (auto& helper : helpers) helper.get();
  if (auto failure = first_failure.take()) return std::unexpected(std::move(*failure));
  return {};
}

}  // namespace fscopy
