#pragma once
// The asynchronous runtime: a pool of worker threads that carries the HTTP exchanges, writes the
// unpacked files and shares in placing and linking many files, while the main thread, which runs
// every step of the command, waits for their results.

// <cstdlib> first: asio picks its allocation functions from what the standard headers declared.
#include <cstdlib>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <future>
#include <memory>
#include <type_traits>

namespace runtime {

class Runtime {
 public:
  // One worker per logical processor. A failure to start the workers panics with
  // "Failed building the Runtime: " and the error's description.
  Runtime();
  // Joins the workers after the jobs already handed over have finished.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The runtime that is alive in this process; panics when there is none. Exchanges reach the
  // runtime through it, so that callers need not carry it along.
  static Runtime& current();

  unsigned worker_count() const { return worker_count_; }

  // Hands `job` to a worker; the future gives its result (or rethrows its exception).
  template <class Job>
  std::future<std::invoke_result_t<Job>> start(Job job) {
    auto task = std::make_shared<std::packaged_task<std::invoke_result_t<Job>()>>(std::move(job));
    auto result = task->get_future();
    asio::post(*pool_, [task] { (*task)(); });
    return result;
  }

  // Runs `job` on a worker and blocks the calling thread until its result is there.
  template <class Job>
  std::invoke_result_t<Job> run(Job job) {
    return start(std::move(job)).get();
  }

 private:
  unsigned worker_count_;
  std::unique_ptr<asio::thread_pool> pool_;
};

}  // namespace runtime
