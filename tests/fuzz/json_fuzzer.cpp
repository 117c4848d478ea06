// Any bytes: the tokenizer, the generic value, the direct and the two-shape record readers must end
// with a value or a failure, never crash or hang; a string read back from its written form is equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/record.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "yggdrasil/answers.hpp"
#include "yggdrasil/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)yggdrasil::read_authenticate_resp(body);
  (void)yggdrasil::read_refresh_resp(body);
  (void)yggdrasil::read_register_resp(body);
  (void)json::read_document<yggdrasil::Authenticate>(body);
  auto value = json::parse(body);
  if (!value) {
    if (value.error().message().empty()) std::abort();
    return 0;
  }
  (void)json::read_value<yggdrasil::User>(*value);
  if (const auto* text = std::get_if<std::string>(&value->data)) {
    std::string written;
    json::write_string(written, *text);
    auto back = json::parse(written);
    if (!back || back->data != value->data) std::abort();
  }
  return 0;
}
