#pragma once
// Which names a path component can have on the system the launcher runs on.

#include <string>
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

// Whether Windows drops the end of `component` (one path component other than "." and "..") when
// a path ends with it, but keeps it inside a longer path: a name ending in a dot or a blank, so
// that C:\Games\Pack  names the folder Pack and C:\Games\Pack \config a folder in another.
bool windows_drops_end_of(std::string_view component);
// `windows_drops_end_of` on Windows; never on POSIX.
bool system_drops_end_of(std::string_view component);

// `name` (UTF-8: a name or a "/"-separated path) folded by the running system's rule for letter
// case, so that two names that the system's file names take as one fold to equal texts. On
// Windows each UTF-16 unit is upper-cased by the system's own table, as NTFS and the ordinal
// comparison without case take names (Été.jar and été.jar are one file); on POSIX, whose file
// systems tell case apart, the name is kept as it is.
std::string case_folded_name(std::string_view name);

}  // namespace platform
