#pragma once
// Allocations on the calling thread made to fail after a countdown, to cut work short at any point.

// The allocation after the next `countdown` ones on this thread throws std::bad_alloc, once.
void fail_allocation_after(long countdown);
void allow_allocations();
