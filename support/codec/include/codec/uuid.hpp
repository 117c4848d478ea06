#pragma once
// Random (version 4) UUIDs from the system's random source.

#include <string>

namespace codec {

// Lowercase text, 8-4-4-4-12. Stops the program when the random source fails.
std::string new_uuid_v4();

}  // namespace codec
