// Any bytes as a version: parsing ends with a version or a message; a version's text parses back
// to the same version, build identifiers included, and is written the same again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "semver/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto version = semver::parse({reinterpret_cast<const char*>(data), size});
  if (!version) {
    if (version.error().empty()) std::abort();
    return 0;
  }
  const std::string text = version->to_string();
  auto back = semver::parse(text);
  if (!back || *back != *version || back->build != version->build || back->to_string() != text) std::abort();
  return 0;
}
