// The process-wide logger: installed once from the environment, writing to standard error.
#include "log/log.hpp"

#include <mutex>

#include "log/logger.hpp"
#include "log/testing.hpp"
#include "platform/console.hpp"
#include "platform/system.hpp"

namespace logging {
namespace {

struct Logger {
  Filter filter;
  bool colour;
  bool escape_sequences = true;  // else the console's text attributes give the colours
};

// Until installation lines pass the default filter "info" uncoloured, matching the initial
// overall limit in log.hpp.
Logger& installed() {
  static Logger logger{parse_filter("info").filter, false};
  return logger;
}

testing::CapturedLines* capture = nullptr;

// Whole lines in one write, so lines of different threads never interleave; failures are ignored.
void write_to_error_stream(std::string_view text) { (void)platform::write_text(platform::Stream::Error, text); }

// The console's sequences are switched on whatever the style; a console that cannot process them
// still takes them under auto when TERM names a terminal that does.
bool uses_escape_sequences(ColourStyle style, const std::optional<std::string>& term) {
  if (platform::enable_escape_sequences(platform::Stream::Error)) return true;
  return style == ColourStyle::Auto && term && *term != "dumb" && *term != "cygwin";
}

Logger logger_from_environment() {
  ParsedFilter parsed = parse_filter(filter_text(platform::environment_variable("VIROVUDIZED_LOG")));
  for (const std::string& warning : parsed.warnings) write_to_error_stream(warning + "\n");
  const ColourStyle style = colour_style(platform::environment_variable("VIROVUDIZED_LOG_STYLE"));
  const auto term = platform::environment_variable("TERM");
  const bool escape_sequences = uses_escape_sequences(style, term);
  const bool colour = use_colour(style, platform::is_terminal(platform::Stream::Error), term,
                                 platform::environment_variable("NO_COLOR").has_value());
  return {std::move(parsed.filter), colour, escape_sequences};
}

}  // namespace

void write(Level level, std::string_view target, std::string_view message) {
  if (capture) {
    if (capture->filter().admits(level, target, message)) {
      capture->record({level, std::string(target), std::string(message)});
    }
    return;
  }
  const Logger& logger = installed();
  if (!logger.filter.admits(level, target, message)) return;
  const std::string line = format_line(level, target, message, std::chrono::system_clock::now(), logger.colour);
  if (logger.colour && !logger.escape_sequences) {
    platform::write_with_text_attributes(platform::Stream::Error, line);
  } else {
    write_to_error_stream(line);
  }
}

void init_from_environment() {
  static std::once_flag once;
  std::call_once(once, [] {
    installed() = logger_from_environment();
    detail::max_level = installed().filter.max_level();
  });
}

namespace testing {

CapturedLines::CapturedLines(std::string_view filter)
    : filter_(parse_filter(filter).filter), outer_(capture), outer_max_level_(detail::max_level) {
  capture = this;
  detail::max_level = filter_.max_level();
}

CapturedLines::~CapturedLines() {
  capture = outer_;
  detail::max_level = outer_max_level_;
}

std::vector<std::string> CapturedLines::messages() const {
  std::vector<std::string> out;
  for (const auto& line : lines_) out.push_back(line.message);
  return out;
}

}  // namespace testing
}  // namespace logging
