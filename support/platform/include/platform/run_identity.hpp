#pragma once
// Telling runs of the program apart, so that what a run left behind is known to be its own and
// whether that run still goes on.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Text (one line of blank-separated fields) that names this run of the program and no other run,
// earlier or at the same time, on this system: the process id with what tells a reused id apart
// (on Linux the boot and the process-id namespace), and last the process's start time. Absent
// when the system does not tell.
std::optional<std::string> this_run();

// Whether the run that `identity` (a `this_run` text, of this process or another) names has ended
// for certain; false while it goes on, and whenever that cannot be told.
bool run_has_ended(std::string_view identity);

}  // namespace platform
