// The layout of one log line and the choice of colour.
#include <fmt/format.h>

#include "log/logger.hpp"

namespace logging {
namespace {

constexpr std::string_view reset = "\x1b[0m";
constexpr std::string_view grey = "\x1b[38;5;8m";

// Every level takes five columns so messages line up; Off gets blanks.
std::string_view padded_level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN ";
    case Level::Info: return "INFO ";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: break;
  }
  return "     ";
}

std::string_view level_colour(Level level) {
  switch (level) {
    case Level::Error: return "\x1b[1m\x1b[31m";
    case Level::Warn: return "\x1b[33m";
    case Level::Info: return "\x1b[32m";
    case Level::Debug: return "\x1b[34m";
    case Level::Trace: return "\x1b[36m";
    case Level::Off: break;
  }
  return "";
}

// A reset comes before the colour so no earlier state carries over, and another follows the piece.
void append_piece(std::string& line, std::string_view piece, std::string_view colour, bool coloured) {
  if (coloured) (line += reset) += colour;
  line += piece;
  if (coloured) line += reset;
}

// RFC 3339 in UTC, whole seconds: 2022-05-29T16:37:22Z.
void append_timestamp(std::string& line, std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor keeps whole seconds. The seconds past the day's start go to hh_mm_ss, so 59842 of them
  // show as 16:37:22.
  const auto seconds = floor<std::chrono::seconds>(time);
  const auto day = floor<days>(seconds);
  const year_month_day date{day};
  const hh_mm_ss clock{seconds - day};
  fmt::format_to(std::back_inserter(line), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                 clock.minutes().count(), clock.seconds().count());
}

// Every line feed is followed by four blanks, so a message ending in one leaves a line of blanks
// before the final line feed.
void append_indented(std::string& line, std::string_view message) {
  for (char c : message) {
    line += c;
    if (c == '\n') line += "    ";
  }
}

}  // namespace

// Only the brackets and the level are coloured; the timestamp, target and message stay plain.
std::string format_line(Level level, std::string_view target, std::string_view message,
                        std::chrono::system_clock::time_point time, bool colour) {
  std::string line;
  line.reserve(64 + target.size() + message.size());
  append_piece(line, "[", grey, colour);
  append_timestamp(line, time);
  line += ' ';
  append_piece(line, padded_level_name(level), level_colour(level), colour);
  // An empty target leaves no blank before the bracket.
  if (!target.empty()) (line += ' ') += target;
  append_piece(line, "]", grey, colour);
  line += ' ';
  append_indented(line, message);
  line += '\n';
  return line;
}

// Comparing an unset optional with a string gives false, so unset falls through to Auto.
ColourStyle colour_style(const std::optional<std::string>& variable) {
  if (variable == "always") return ColourStyle::Always;
  if (variable == "never") return ColourStyle::Never;
  return ColourStyle::Auto;
}

bool use_colour(ColourStyle style, bool error_stream_is_terminal, const std::optional<std::string>& term,
                bool no_color_set) {
  switch (style) {
    case ColourStyle::Always: return true;
    case ColourStyle::Never: return false;
    case ColourStyle::Auto: break;
  }
  // An unset TERM differs from "dumb", so it does not block colour.
  return error_stream_is_terminal && term != "dumb" && !no_color_set;
}

}  // namespace logging
