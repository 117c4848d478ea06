/*
 * Gives Windows' name rules for the platform layer: two checks pass straight to windows_can_hold
 * and windows_drops_end_of, and names are folded to one case by upper-casing them.
 */
#include "platform/file_names.hpp"

#include <windows.h>

#include <string>

#include "platform/panic.hpp"
#include "platform/text.hpp"

namespace platform {

bool system_can_hold(std::string_view component) { return windows_can_hold(component); }

bool system_drops_end_of(std::string_view component) { return windows_drops_end_of(component); }

// LCMapStringEx upper-cases by the file system's rules unless asked for linguistic ones.
std::string case_folded_name(std::string_view name) {
  const std::u16string units = utf16_of_utf8(name);
  // An empty name returns at once and never reaches LCMapStringEx.
  if (units.empty()) return {};
  std::u16string folded(units.size(), u'\0');
  const int length = static_cast<int>(units.size());
  // The output has as many units as the input, and any other count back is treated as failure.
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, reinterpret_cast<const wchar_t*>(units.data()), length,
                    reinterpret_cast<wchar_t*>(folded.data()), length, nullptr, nullptr, 0) != length)
    panic("the system could not upper-case a name: error " + std::to_string(GetLastError()));
  return utf8_of_utf16(folded);
}

}  // namespace platform
