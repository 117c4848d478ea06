/*
 * Replaces the global operator new so that a test can make one allocation on the calling thread
 * throw std::bad_alloc after a countdown; -1 means that no failure is armed.
 */
#include "allocation_failure.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local long allocations_until_failure = -1;
}  // namespace

void fail_allocation_after(long countdown) { allocations_until_failure = countdown; }
void allow_allocations() { allocations_until_failure = -1; }

void* operator new(std::size_t size) {
  // The counter is reset before the throw, so only one allocation fails.
  if (allocations_until_failure == 0) {
    allocations_until_failure = -1;
    throw std::bad_alloc();
  }
  if (allocations_until_failure > 0) --allocations_until_failure;
  // A zero-size request asks malloc for one byte, so success never returns a null pointer.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
