/*
 * Renders an error record in a debug form: each field labelled, texts quoted, the cause as
 * Some(...) or None.
 */
#include "yggdrasil/error.hpp"

#include "codec/quote.hpp"

namespace yggdrasil {

std::string Error::debug() const {
  return "Error { error: " + codec::quoted(error) + ", error_message: " + codec::quoted(error_message) +
         ", cause: " + (cause ? "Some(" + codec::quoted(*cause) + ")" : std::string("None")) + " }";
}

}  // namespace yggdrasil
