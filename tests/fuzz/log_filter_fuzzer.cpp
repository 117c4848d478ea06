// Any bytes as "filter\ntarget\nmessage": the filter never fails, admits no line above its own
// overall level limit, and a line is laid out as one output line per message line.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "log/logger.hpp"

namespace {

// The text up to the next line feed; `rest` keeps what follows it.
std::string_view take_line(std::string_view& rest) {
  const std::size_t end = std::min(rest.find('\n'), rest.size());
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(std::min(end + 1, rest.size()));
  return line;
}

constexpr logging::Level levels[] = {logging::Level::Error, logging::Level::Warn, logging::Level::Info,
                                     logging::Level::Debug, logging::Level::Trace};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string filter_text = logging::filter_text(std::string(take_line(rest)));
  const std::string_view target = take_line(rest);
  const std::string_view message = rest;

  const auto parsed = logging::parse_filter(filter_text);
  for (const auto& warning : parsed.warnings)
    if (warning.empty()) std::abort();
  const logging::Level limit = parsed.filter.max_level();
  for (const logging::Level level : levels) {
    if (parsed.filter.admits(level, target, message) && level > limit) std::abort();
  }

  const std::string line = logging::format_line(logging::Level::Info, target, message, {}, size % 2 == 0);
  const auto line_feeds = [](std::string_view text) { return std::count(text.begin(), text.end(), '\n'); };
  if (line.empty() || line.back() != '\n' || line_feeds(line) != line_feeds(message) + 1) std::abort();
  return 0;
}
