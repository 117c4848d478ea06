// Any bytes as a metadata document: reading ends with the document or a failure; a document read
// is written, read back equal, and written again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "yggdrasil/meta.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto payload = yggdrasil::read_meta_payload({reinterpret_cast<const char*>(data), size});
  if (!payload) return 0;
  (void)yggdrasil::client_link(payload->meta);
  (void)yggdrasil::launcher_link(payload->meta);
  const std::string written = yggdrasil::write_meta_payload(*payload);
  auto back = yggdrasil::read_meta_payload(written);
  if (!back || *back != *payload || yggdrasil::write_meta_payload(*back) != written) std::abort();
  return 0;
}
