/*
 * Names pass as they are: every name can be held, none loses its end, none is case-folded.
 */
#include "platform/file_names.hpp"

namespace platform {

bool system_can_hold(std::string_view) { return true; }

bool system_drops_end_of(std::string_view) { return false; }

std::string case_folded_name(std::string_view name) { return std::string(name); }

}  // namespace platform
