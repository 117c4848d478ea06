#pragma once
// The logger's parts as plain functions: the filter text and its directives, the decision on
// colour, and the layout of one line. log.cpp wires them to the environment and standard error.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.hpp"

namespace re2 {
class RE2;
}

namespace logging {

struct Directive {
  std::optional<std::string> target;  // absent: every target
  Level limit = Level::Error;
  bool operator==(const Directive&) const = default;
};

class Filter {
 public:
  Filter(std::vector<Directive> directives, std::shared_ptr<const re2::RE2> expression);

  const std::vector<Directive>& directives() const { return directives_; }
  // The most detailed level any directive admits (the overall level limit).
  Level max_level() const;
  // The directive with the longest target that `target` begins with decides; the message
  // must also contain a match of the expression, when there is one.
  bool admits(Level level, std::string_view target, std::string_view message) const;

 private:
  std::vector<Directive> directives_;
  std::shared_ptr<const re2::RE2> expression_;
};

struct ParsedFilter {
  Filter filter;
  std::vector<std::string> warnings;  // each is written as one line, before the logger exists
};

// Comma-separated directives ("level", "target", "target=level"), optionally followed by one
// "/" and a regular expression over the message. Never fails: bad pieces become warnings.
ParsedFilter parse_filter(std::string_view text);

// The filter variable's value, or "info" when it is unset or not valid UTF-8.
std::string filter_text(const std::optional<std::string>& variable);

enum class ColourStyle { Auto, Always, Never };

// "auto", "always" or "never", compared exactly; anything else (or unset) is Auto.
ColourStyle colour_style(const std::optional<std::string>& variable);

// Auto colours only a terminal, and then only when TERM is not "dumb" and NO_COLOR is unset.
bool use_colour(ColourStyle style, bool error_stream_is_terminal, const std::optional<std::string>& term,
                bool no_color_set);

// "[2022-05-29T16:37:22Z INFO  target] message\n", continuation lines indented by 4 blanks.
std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::chrono::system_clock::time_point time, bool colour);

}  // namespace logging
