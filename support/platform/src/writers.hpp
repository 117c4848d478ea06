#pragma once
// What the handlers of end requests on each system share: the writing into remembered folders that
// has to stop before they are removed.

namespace platform::detail {

// From now on no thread starts writing into remembered folders. Safe in a signal handler.
void stop_writers();

// Waits until no thread but the caller writes into remembered folders, for a few seconds at most
// (a writer that cannot go on must not keep the program from ending); `pause` sleeps a moment.
// Safe in a signal handler when `pause` is.
void wait_for_writers(void (*pause)());

}  // namespace platform::detail
