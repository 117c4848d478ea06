#include "platform/console.hpp"

#include "platform/descriptor.hpp"

namespace platform {

bool console_lines_end_with_carriage_return() { return false; }

bool enable_escape_sequences(Stream) { return true; }

void write_with_text_attributes(Stream stream, std::string_view text) {
  (void)write_all(static_cast<int>(stream), text);
}

}  // namespace platform
