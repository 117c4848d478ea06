// The filter grammar: directives by target and level, and the message expression.
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "codec/utf8.hpp"
#include "log/logger.hpp"

namespace logging {
namespace {

// level_named matches in this order. The names are lower case because only the input is lowered.
constexpr std::array<std::pair<std::string_view, Level>, 6> level_names{{
    {"off", Level::Off},
    {"error", Level::Error},
    {"warn", Level::Warn},
    {"info", Level::Info},
    {"debug", Level::Debug},
    {"trace", Level::Trace},
}};

// Lowers only A to Z, independent of locale, so "WARN" and "Warn" both match warn.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<Level> level_named(std::string_view text) {
  for (const auto& [name, level] : level_names) {
    if (std::ranges::equal(text, name, {}, ascii_lower)) return level;
  }
  return std::nullopt;
}

// The Unicode White_Space characters, UTF-8 encoded.
constexpr std::array<std::string_view, 25> white_space{
    "\t",           "\n",           "\v",           "\f",           "\r",
    " ",            "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80",
    "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85",
    "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a",
    "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80",
};

// Keeps making passes while any listed sequence was removed from either end. Each entry is
// compared as bytes, so a partial sequence is left alone.
std::string_view trim(std::string_view text) {
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view space : white_space) {
      if (text.starts_with(space)) {
        text.remove_prefix(space.size());
        trimmed = true;
      }
      if (text.ends_with(space)) {
        text.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  return text;
}

// Always returns at least one part: n separators give n + 1 parts, so "a,,b" gives a, an empty
// part and b, and an empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string invalid_spec(std::string_view text) {
  return "warning: invalid logging spec '" + std::string(text) + "', ignoring it";
}

// One directive per target (and one without); a later one replaces the earlier.
class DirectiveList {
 public:
  // A repeated target keeps its first position and takes the new limit, so "net=warn,net=off"
  // leaves one net directive at off.
  void add(Directive directive) {
    const auto [slot, added] = index_.try_emplace(directive.target, list_.size());
    if (added) {
      list_.push_back(std::move(directive));
    } else {
      list_[slot->second].limit = directive.limit;
    }
  }
  std::vector<Directive> take() { return std::move(list_); }

 private:
  // Lets the untargeted directive, std::nullopt, share the map with named ones under a fixed hash.
  struct Hash {
    std::size_t operator()(const std::optional<std::string>& target) const {
      return target ? std::hash<std::string>{}(*target) : 0x9e3779b9u;
    }
  };
  std::vector<Directive> list_;
  std::unordered_map<std::optional<std::string>, std::size_t, Hash> index_;
};

// "debug" sets the untargeted limit, "net" admits everything from net, and "net=debug" sets a
// limit for net. Only the level side is trimmed, and an empty level means trace. A second '='
// rejects the piece.
void parse_piece(std::string_view piece, DirectiveList& directives, std::vector<std::string>& warnings) {
  const std::vector<std::string_view> sides = split(piece, '=');
  if (sides.size() == 1) {
    if (const auto level = level_named(piece)) {
      directives.add({std::nullopt, *level});
    } else {
      directives.add({std::string(piece), Level::Trace});
    }
    return;
  }
  if (sides.size() > 2) {
    warnings.push_back(invalid_spec(piece));
    return;
  }
  const std::string_view level_text = trim(sides[1]);
  if (level_text.empty()) {
    directives.add({std::string(sides[0]), Level::Trace});
  } else if (const auto level = level_named(level_text)) {
    directives.add({std::string(sides[0]), *level});
  } else {
    warnings.push_back(invalid_spec(level_text));
  }
}

// Errors become a warning instead of being logged by RE2. A bad expression leaves the filter
// without one, so messages are not tested.
std::shared_ptr<const re2::RE2> compile_expression(std::string_view text, std::vector<std::string>& warnings) {
  RE2::Options options;
  options.set_log_errors(false);
  auto expression = std::make_shared<const re2::RE2>(re2::StringPiece(text.data(), text.size()), options);
  if (expression->ok()) return expression;
  warnings.push_back("warning: invalid regex filter - " + expression->error());
  return nullptr;
}

}  // namespace

Filter::Filter(std::vector<Directive> directives, std::shared_ptr<const re2::RE2> expression)
    : directives_(std::move(directives)), expression_(std::move(expression)) {}

// Gives Off when no directive is held; parse_filter always adds one.
Level Filter::max_level() const {
  Level highest = Level::Off;
  for (const Directive& directive : directives_) highest = std::max(highest, directive.limit);
  return highest;
}

// A named directive beats the untargeted one whatever the order, and a longer prefix beats a
// shorter one. With info, net=debug and net::http=off, a Debug line from net::http::client falls
// under net::http, whose limit Off rejects it. The prefix is plain text, so net also covers
// network.
bool Filter::admits(Level level, std::string_view target, std::string_view message) const {
  const Directive* best = nullptr;
  for (const Directive& directive : directives_) {
    if (!directive.target) {
      if (!best) best = &directive;
    } else if (target.starts_with(*directive.target) &&
               (!best || !best->target || directive.target->size() > best->target->size())) {
      best = &directive;
    }
  }
  if (!best || level > best->limit) return false;
  return !expression_ || RE2::PartialMatch(re2::StringPiece(message.data(), message.size()), *expression_);
}

// "warn,app=trace/timeout" gives the directives warn and app=trace and the expression timeout.
// With two or more '/' every directive is dropped as well, leaving only the error default.
ParsedFilter parse_filter(std::string_view text) {
  std::vector<std::string> warnings;
  DirectiveList directives;
  std::shared_ptr<const re2::RE2> expression;
  const std::vector<std::string_view> parts = split(text, '/');
  if (parts.size() > 2) {
    warnings.push_back("warning: invalid logging spec '" + std::string(text) + "', ignoring it (too many '/'s)");
  } else {
    for (std::string_view piece : split(parts[0], ',')) {
      piece = trim(piece);
      if (!piece.empty()) parse_piece(piece, directives, warnings);
    }
    if (parts.size() == 2) expression = compile_expression(parts[1], warnings);
  }
  std::vector<Directive> list = directives.take();
  if (list.empty()) list.push_back({std::nullopt, Level::Error});
  return {Filter(std::move(list), std::move(expression)), std::move(warnings)};
}

// Unset and invalid UTF-8 both fall back to info, while a set but empty value yields the error
// default in parse_filter.
std::string filter_text(const std::optional<std::string>& variable) {
  if (variable && codec::is_utf8(*variable)) return *variable;
  return "info";
}

}  // namespace logging
