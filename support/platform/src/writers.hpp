#pragma once
// What the handlers of end requests on each system share: the writing into remembered folders that
// has to stop before they are removed.

#include <cstdint>

namespace platform::detail {

// end_requested() is true from now on; writers go on. Safe in a signal handler.
void note_end_request();

// From now on no thread starts writing into remembered folders. Safe in a signal handler.
void stop_writers();

// Waits until no thread but the caller writes into remembered folders, for `limit_ms` milliseconds
// of real time at most (a writer that cannot go on must not keep the program from ending); `pause`
// sleeps a moment and `now_ms` reads a steady clock. Safe in a signal handler when both are.
void wait_for_writers(void (*pause)(), std::uint64_t (*now_ms)(), std::uint64_t limit_ms);

}  // namespace platform::detail
