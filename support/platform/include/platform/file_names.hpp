#pragma once
// Which names a path component can have on the system the launcher runs on.

#include <string_view>

namespace platform {

// Whether Windows can hold `component` (UTF-8, one path component other than "." and "..") as the
// name of a file or folder: it has no ":" (a drive or an alternate data stream), names no device
// (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with or without an extension, in any case), does not
// end in a dot or a blank (Windows drops them, so the name would fold onto another) and holds no
// character below 0x20 nor any of <>"|?*.
bool windows_can_hold(std::string_view component);

// Whether the running system can hold `component` as a name: `windows_can_hold` on Windows; on
// POSIX every component (names with a NUL or a separator are not components).
bool system_can_hold(std::string_view component);

}  // namespace platform
