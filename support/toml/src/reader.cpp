/*
 * Parses TOML text into a table, refusing oversized text and structural faults before toml++ runs,
 * and gives parse errors the same "at line L column C" form.
 */
#include "toml/reader.hpp"

#include <fmt/format.h>

#include "guard.hpp"

namespace tomlio {

std::string too_large_message() { return fmt::format("larger than {} bytes", kMaxDocumentBytes); }

Read<toml::table> parse_document(std::string_view text) {
  if (text.size() > kMaxDocumentBytes) return std::unexpected(too_large_message());
  // The guard runs first so that deep nesting never reaches toml++'s recursion.
  if (auto fault = find_structure_fault(text)) return std::unexpected(std::move(*fault));
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    const auto& begin = error.source().begin;
    return std::unexpected(fmt::format("{} at line {} column {}", error.description(), begin.line, begin.column));
  }
}

}  // namespace tomlio
