/*
 * Starts the worker pool and registers the single live Runtime in a process-wide atomic pointer
 * that current reads. Construction claims that slot with a compare-exchange, and destruction
 * clears it after joining the workers.
 */
#include "runtime/runtime.hpp"

#include <atomic>
#include <exception>
#include <string>

#include "platform/panic.hpp"
#include "platform/system.hpp"

namespace runtime {
namespace {

std::atomic<Runtime*> current_runtime{nullptr};

std::unique_ptr<asio::thread_pool> start_pool(unsigned workers) {
  try {
    return std::make_unique<asio::thread_pool>(workers);
  } catch (const std::exception& error) {
    platform::panic(std::string("Failed building the Runtime: ") + error.what());
  }
}

}  // namespace

Runtime::Runtime() : worker_count_(platform::processor_count()), pool_(start_pool(worker_count_)) {
  Runtime* none = nullptr;
  if (!current_runtime.compare_exchange_strong(none, this))
    platform::panic("Failed building the Runtime: a runtime is already running in this process");
}

Runtime::~Runtime() {
  // Joining first lets queued jobs that call current still find this runtime.
  pool_->join();
  current_runtime.store(nullptr);
}

Runtime& Runtime::current() {
  Runtime* runtime = current_runtime.load();
  if (!runtime) platform::panic("there is no runtime running, an exchange needs one");
  return *runtime;
}

}  // namespace runtime
