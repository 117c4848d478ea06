#pragma once
// A light pass over TOML text before toml++ sees it. toml++ recurses once per nesting level (dotted
// key parts and table headers included) and reports a repeated key in its own words, so this pass
// bounds the nesting and names a repeated key the way the record readers name their faults.

#include <optional>
#include <string>
#include <string_view>

namespace tomlio {

// The first of these faults, with its " at line {} column {}": "duplicate field `{}`" (with
// " for key `{}`" naming the table that holds the key), or nesting deeper than kMaxNesting. None when
// there is neither; syntax errors are left for the parser to report.
std::optional<std::string> find_structure_fault(std::string_view text);

}  // namespace tomlio
