#pragma once
// Work on each of many files, spread over the runtime's workers and the calling thread.

#include <cstddef>
#include <expected>
#include <functional>

#include "fscopy/error.hpp"

namespace fscopy {

// Calls `each(i)` for every i below `count`, runs of consecutive ones at a time on the runtime's
// workers and the calling thread, and returns once all are done. The failure returned is that of
// the lowest i, as a loop in order would return it; once one is known, no i above it is started.
// Once the program is asked to end (platform::end_requested) no further i is started, and the
// call fails with Interrupted.
std::expected<void, Error> for_each_index(std::size_t count, const std::function<std::expected<void, Error>(std::size_t)>& each);

}  // namespace fscopy
