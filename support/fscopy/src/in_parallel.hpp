#pragma once
// Work on each of many files, spread over a runtime's workers and the calling thread.

#include <cstddef>
#include <expected>
#include <functional>

#include "fscopy/error.hpp"
#include "runtime/runtime.hpp"

namespace fscopy {

// Calls `each(i)` for every i below `count`, runs of consecutive ones at a time on the workers and
// the calling thread, and returns once all are done. The failure returned is that of the lowest i,
// as a loop in order would return it; once one is known, no i above it is started. Each thread
// counts as writing into removable folders while it takes part, and none starts an i once the
// program is asked to end: the loop then fails.
std::expected<void, Error> for_each_index(runtime::Runtime& workers, std::size_t count,
                                          const std::function<std::expected<void, Error>(std::size_t)>& each);

}  // namespace fscopy
